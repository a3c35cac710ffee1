// Runs a real program (the kelvane binary, Python, the browser) to its end
// and gives its exit status and output.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kelvane::app::testing {

struct ProgramRun {
  int status = -1;  // -1: did not start or did not end in time
  QString out, err;
};

inline ProgramRun RunProgram(
    const QString& program, const QStringList& args, int timeout_ms = 60000,
    const QByteArray& input = {},
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
    const QString& work_dir = {}) {
  QProcess p;
  p.setProcessEnvironment(env);
  if (!work_dir.isEmpty()) p.setWorkingDirectory(work_dir);
  p.start(program, args);
  ProgramRun run;
  if (!p.waitForStarted(10000)) return run;
  if (!input.isEmpty()) p.write(input);
  p.closeWriteChannel();
  if (!p.waitForFinished(timeout_ms)) {
    p.kill();
    p.waitForFinished();
    return run;
  }
  run.out = QString::fromUtf8(p.readAllStandardOutput());
  run.err = QString::fromUtf8(p.readAllStandardError());
  run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return run;
}

}  // namespace kelvane::app::testing
