// The small base of every component of the layer: a name and the states a
// component passes through while its owner builds and tears it down. The
// owner (the window) sets the reading state while it applies the stored
// settings, then calls Loaded() once.
#pragma once

#include <string>

namespace kelvane {

class TTzComponent {
 public:
  TTzComponent() = default;
  virtual ~TTzComponent() = default;
  TTzComponent(const TTzComponent&) = delete;
  TTzComponent& operator=(const TTzComponent&) = delete;

  const std::string& Name() const { return name_; }
  // Components that check their names override this.
  virtual void SetName(const std::string& name) { name_ = name; }

  // True while the owner applies the stored settings (opening is deferred).
  bool Reading() const { return reading_; }
  void SetReading(bool on) { reading_ = on; }
  // True while the component is edited at design time (never in the
  // running program; kept so the layer's rules can be tested).
  bool Designing() const { return designing_; }
  void SetDesigning(bool on) { designing_ = on; }
  // True from the start of destruction.
  bool Destroying() const { return destroying_; }

  // The loading step: run once after all stored settings were applied.
  virtual void Loaded() {}

 protected:
  void MarkDestroying() { destroying_ = true; }
  void SetNameField(const std::string& name) { name_ = name; }

 private:
  std::string name_;
  bool reading_ = false;
  bool designing_ = false;
  bool destroying_ = false;
};

}  // namespace kelvane
