// The entry points through which the table engine reaches the index,
// expression and memo engines. Each of those engines fills its section at
// start-up (RegisterIndexEngine, RegisterExprEngine, RegisterMemoEngine); an
// entry left empty (nullptr) is skipped by the table engine, which therefore
// works without the others. All entry points act on the current work area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

struct CompiledExpr;  // engine/expr: a compiled dBASE expression
class MemoStream;     // engine/memo/memo_stream.h
struct FileSwap;      // engine/table/pack_commit.h

struct IndexHooks {
  // Navigation (record numbers, 0 when the index is empty).
  bool (*HasControllingIndex)() = nullptr;
  void (*SetReadSemaphoreProc)(bool take) = nullptr;
  // After a bounded hold of the read lock was given back (ReadLease): lets a
  // writer of another program in before the next take.
  void (*StayOutForWriters)() = nullptr;
  int32_t (*FindFirstRec)() = nullptr;
  int32_t (*FindLastRec)() = nullptr;
  int32_t (*FindNextRec)() = nullptr;   // at the end: the last again, end state set
  int32_t (*FindPriorRec)() = nullptr;  // at the beginning: the first again, beginning state set
  bool (*IndexEof)() = nullptr;
  bool (*IndexBof)() = nullptr;
  void (*SetIndexEof)(bool) = nullptr;
  void (*SetIndexBof)(bool) = nullptr;
  void (*SyncIndex)(bool all_slots) = nullptr;
  void (*StoreCurrentKeys)() = nullptr;
  // Update (Replace, Append): the index write lock and key maintenance.
  void (*SetLockSemaphoreProc)(bool take) = nullptr;
  bool (*AcceptNewKeys)() = nullptr;  // before a record is rewritten: may its keys change
  void (*CompareKeys)() = nullptr;    // after a record was rewritten: move changed keys
  void (*AppendNewKey)() = nullptr;   // after a record was appended
  // Lifecycle.
  void (*CloseAllIndexes)() = nullptr;  // CloseArea
  bool (*HasOpenIndexes)() = nullptr;
  void (*Reindex)() = nullptr;  // Pack when no record moved
  // Pack: builds every open index anew under its scratch name from the
  // table as the area's descriptor shows it (the packed scratch table) and
  // adds each (scratch, index) pair to *swaps; the open indexes stay as they
  // are. False with the error set.
  bool (*BuildPackedIndexes)(std::vector<FileSwap>* swaps) = nullptr;
  // Pack: the index files were replaced; every open index is opened again.
  void (*ReopenIndexes)() = nullptr;
  // Whether the last index search found its key (the expression FOUND()).
  bool (*FoundFlag)() = nullptr;
};

struct ExprHooks {
  // Compiles `text` against the current work area; nullptr with the error set.
  CompiledExpr* (*AssignExpr)(const std::string& text) = nullptr;
  void (*FreeExpr)(CompiledExpr*& expr) = nullptr;
  // Evaluates a logical expression for the current record buffer.
  bool (*EvaluateLogical)(CompiledExpr* expr) = nullptr;
  // Runs `expr`; the result place by its type (engine/expr/expr.h).
  const void* (*Evaluate)(CompiledExpr* expr) = nullptr;
  // The result type letter of `expr`: 'C', 'N', 'L', 'D' or 'M'.
  char (*ResultType)(const CompiledExpr* expr) = nullptr;
};

struct MemoHooks {
  void (*OpenMemoFile)(const std::string& path_without_extension) = nullptr;  // USE
  void (*CloseMemoFile)() = nullptr;                                          // CloseArea
  // Pack: writes the packed memo file under a scratch name from the
  // references in the table file `table` (its first `records` records) and
  // rewrites them there; *swap gets the scratch file and the memo file it
  // replaces. False with the error set (the scratch file removed).
  bool (*WritePackedMemo)(int table, int32_t records, FileSwap* swap) = nullptr;
  // Pack: the memo file was replaced; the area opens the new one. False with
  // the error set (a reference outside the old file too, 1003).
  bool (*ReopenPackedMemo)() = nullptr;
  // Memo values in expressions: writes the lines of the memo that starts at
  // `block` (current area's memo file) without their line breaks into `out`,
  // at most `capacity` - 1 characters; returns the number written.
  size_t (*ReadMemoValue)(int32_t block, char* out, size_t capacity) = nullptr;
  // The rest of the memo engine's entries (engine/memo/memo_engine.h).
  void (*AssignMemo)(MemoStream& stream, int32_t& block) = nullptr;
  int32_t (*CopyMemo)(int area, int32_t block) = nullptr;
  void (*CreateMemoFile)(const std::string& name) = nullptr;
  int32_t (*WriteMemoText)(const std::string& text) = nullptr;
};

struct EngineHooks {
  IndexHooks index;
  ExprHooks expr;
  MemoHooks memo;
};

}  // namespace kelvane
