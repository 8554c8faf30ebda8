// A small VST 3 host of our own: loads a bundle's module (dlopen, LoadLibrary on Windows), reaches
// it only through its module entry and GetPluginFactory, creates the audio module class through the
// factory and drives it as a workstation does: setup and activation, blocks of notes and parameter
// points, the parameter listing and its texts, the component's state through streams. The tests
// share it, as they share the VST 2 and CLAP hosts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/host/module_library.h"
#include "vst3/base.h"
#include "vst3/controller.h"
#include "vst3/processing.h"
#include "vst3/view.h"

// The module inside a bundle (Contents/x86_64-linux/<name>.so, on Windows
// Contents/x86_64-win/<name>.vst3), entered when loaded and left when it goes. It must outlive
// every Vst3Instance created from it.
class Vst3Module {
 public:
  explicit Vst3Module(const std::string& bundle);
  ~Vst3Module();
  Vst3Module(const Vst3Module&) = delete;
  Vst3Module& operator=(const Vst3Module&) = delete;

  bool ok() const { return factory_ != nullptr; }
  const std::string& error() const { return error_; }
  vst3::IPluginFactory* factory() const { return factory_; }
  // The first class of the audio module category, as the factory lists it.
  bool audioClass(vst3::ClassInfo& info) const;

 private:
  ModuleLibrary library_;
  vst3::IPluginFactory* factory_ = nullptr;
  bool entered_ = false;
  std::string error_;
};

// A stream over bytes in memory. Reads hand over at most piece bytes at a time (0 for all that
// is asked), as a host reading from a file in parts does.
class MemoryStream final : public vst3::IBStream {
 public:
  explicit MemoryStream(std::vector<uint8_t> bytes = {}, size_t piece = 0)
      : bytes_(std::move(bytes)), piece_(piece) {}
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  vst3::Result VST3_CALL queryInterface(const char* iid, void** object) override;
  uint32_t VST3_CALL addRef() override { return 1; }
  uint32_t VST3_CALL release() override { return 1; }
  vst3::Result VST3_CALL read(void* buffer, int32_t bytes, int32_t* bytesRead) override;
  vst3::Result VST3_CALL write(void* buffer, int32_t bytes, int32_t* bytesWritten) override;
  vst3::Result VST3_CALL seek(int64_t position, int32_t mode, int64_t* result) override;
  vst3::Result VST3_CALL tell(int64_t* position) override;

 private:
  std::vector<uint8_t> bytes_;
  size_t piece_;
  size_t at_ = 0;
};

// The notes and parameter points of one block, in the order the host hands them over. Build it
// before the block.
class Vst3Block {
 public:
  void noteOn(int32_t offset, int16_t pitch, float velocity, int16_t channel = 0);
  void noteOff(int32_t offset, int16_t pitch, float velocity = 0.0f, int16_t channel = 0);
  void event(const vst3::Event& event) { events_.push_back(event); }
  // A point of parameter id's queue; the queue is made on its first point.
  void point(vst3::ParamId id, int32_t offset, double value);
  void clear();

 private:
  friend class Vst3Instance;
  struct Queue {
    vst3::ParamId id;
    std::vector<std::pair<int32_t, double>> points;
  };
  std::vector<vst3::Event> events_;
  std::vector<Queue> queues_;
};

// An edit the plug-in's controller reported to the host's handler.
struct Vst3Edit {
  enum Kind { kBegin, kPerform, kEnd } kind;
  vst3::ParamId id;
  double value;
};

// A value the plug-in told the host in a block's output changes.
struct Vst3ParameterNews {
  vst3::ParamId id;
  int32_t offset;
  double value;
};

// One instance of the module's audio class, held as component, processor and controller.
//
// A rough instance drives it as a careless but lawful host does: the block record and the bus
// buffers come from malloc with what the host need not write left as garbage, the output channels
// are garbage-filled and not 16-byte aligned, thousands of events of another type lead every
// block, the plug-in is activated, deactivated and activated again before it first processes, its
// processing is switched off and on again between blocks, and its state is saved and loaded back
// between blocks while it processes, from a stream that gives a few bytes at a time.
class Vst3Instance {
 public:
  static void setRoughByDefault(bool rough) { roughByDefault_ = rough; }
  bool rough() const { return rough_; }

  explicit Vst3Instance(const Vst3Module& module);
  ~Vst3Instance();  // stops, deactivates, terminates and releases
  Vst3Instance(const Vst3Instance&) = delete;
  Vst3Instance& operator=(const Vst3Instance&) = delete;

  bool ok() const {
    return component_ != nullptr && processor_ != nullptr && controller_ != nullptr;
  }
  const std::string& error() const { return error_; }
  vst3::IComponent* component() const { return component_; }
  vst3::IAudioProcessor* processor() const { return processor_; }
  vst3::IEditController* controller() const { return controller_; }
  // Another interface of the component, held until the instance goes; nullptr when it has none.
  template <class T>
  T* query(const vst3::Uid& iid) {
    void* object = nullptr;
    if (component_->queryInterface(iid.data(), &object) != vst3::kResultOk) return nullptr;
    held_.push_back(static_cast<vst3::FUnknown*>(object));
    return static_cast<T*>(object);
  }

  // Setup, activation and processing; start() does all three.
  bool start(double sampleRate, int32_t maxFrames);
  void stop();

  // One block of frames into left and right, with the block's notes and points.
  vst3::Result process(float* left, float* right, int32_t frames, const Vst3Block& block);

  // The parameters through the controller.
  std::string title(vst3::ParamId id) const;
  std::string valueText(vst3::ParamId id, double normalized) const;
  bool textValue(vst3::ParamId id, const std::string& text, double& normalized) const;

  // The component's state; a load hands the stream over in pieces of at most piece bytes.
  bool saveState(std::vector<uint8_t>& bytes) const;
  bool loadState(const std::vector<uint8_t>& bytes, size_t piece = 0) const;

  // What the plug-in told the host in the output changes of past blocks, and how often it asked
  // for its values to be read again.
  const std::vector<Vst3ParameterNews>& news() const { return news_; }
  void clearNews() { news_.clear(); }
  // Called with true just before the plug-in's process and with false just after, for a test
  // that counts what the plug-in does there and not what this host does around it.
  void bracketProcess(void (*bracket)(bool inside)) { bracket_ = bracket; }
  int restarts() const;
  // What the controller reported of edits (the editor's), and how often it marked the project
  // dirty.
  const std::vector<Vst3Edit>& edits() const;
  void clearEdits();
  int dirtyMarks() const;

  // The editor's view, made by the controller, given the host's frame with its run loop and
  // attached to a window of the given X11 id (HWND on Windows).
  bool openEditor(uintptr_t parent);
  void closeEditor();
  vst3::IPlugView* view() const { return view_; }
  // Runs the timers the view registered with the run loop, once each, as the host's loop would.
  void runTimers();
  size_t timerCount() const;

 private:
  vst3::Result processRoughly(float* left, float* right, int32_t frames, const Vst3Block& block);
  vst3::Result processWith(vst3::ProcessData& data, const Vst3Block& block,
                           std::vector<vst3::Event>& events);

  static inline bool roughByDefault_ = false;
  bool rough_ = roughByDefault_;
  int roughBlocks_ = 0;

  vst3::IComponent* component_ = nullptr;
  vst3::IAudioProcessor* processor_ = nullptr;
  vst3::IEditController* controller_ = nullptr;
  std::vector<vst3::FUnknown*> held_;
  struct Handler;
  Handler* handler_ = nullptr;
  struct Frame;
  Frame* frame_ = nullptr;
  vst3::IPlugView* view_ = nullptr;
  std::vector<Vst3ParameterNews> news_;
  void (*bracket_)(bool inside) = nullptr;
  std::string error_;
  bool active_ = false;
  bool processing_ = false;
  double rate_ = 0.0;
  int32_t maxFrames_ = 0;
};

// A UTF-16 text of the interface as bytes (each character's low byte, which is the character for
// the plug-in's Latin-1 texts), and back.
std::string narrowText(const vst3::Utf16* text);
std::u16string widenText(const std::string& text);
