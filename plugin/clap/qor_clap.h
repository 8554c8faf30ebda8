// The CLAP door: the plug-in record a CLAP host talks to, over the shared instrument. It turns the
// host's calls, events and streams into the instrument's operations, and the editor's changes
// into parameter events the host collects at its next process or flush.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "clap/entry.h"
#include "clap/events.h"
#include "clap/extensions.h"
#include "plugin/editor_link.h"
#include "plugin/instrument.h"
#if defined(_WIN32)
#include "plugin/clap/window_timer.h"
#endif

// The descriptor every factory and instance shares.
extern const clap_plugin_descriptor_t kKestruneClapDescriptor;

// The parameter after the 24 of the table: the bank's program, for hosts without presets.
constexpr clap_id kProgramParameterId = kParameterCount;
constexpr uint32_t kClapParameterCount = kParameterCount + 1;

class qorClap final : private Instrument::EditorReports {
 public:
  qorClap(const clap_host_t* host, EditorFactory createEditor);
  ~qorClap();
  qorClap(const qorClap&) = delete;
  qorClap& operator=(const qorClap&) = delete;

  const clap_plugin_t* record() const { return &plugin_; }
  Instrument& instrument() { return instrument_; }

 private:
  // A change of the editor's, waiting for the host's next process or flush.
  struct EditorNote {
    uint16_t type;  // a CLAP parameter event type
    int32_t index;
    float value;  // normalised
  };
  static constexpr uint32_t kEditorNoteCapacity = 256;

  static qorClap& of(const clap_plugin_t* plugin) {
    return *static_cast<qorClap*>(plugin->plugin_data);
  }

  // The plug-in record's calls.
  static bool CLAP_CALL init(const clap_plugin_t* plugin);
  static void CLAP_CALL destroy(const clap_plugin_t* plugin);
  static bool CLAP_CALL activate(const clap_plugin_t* plugin, double rate, uint32_t minFrames,
                                 uint32_t maxFrames);
  static void CLAP_CALL deactivate(const clap_plugin_t* plugin);
  static bool CLAP_CALL startProcessing(const clap_plugin_t* plugin);
  static void CLAP_CALL stopProcessing(const clap_plugin_t* plugin);
  static void CLAP_CALL reset(const clap_plugin_t* plugin) noexcept KESTRUNE_AUDIO_THREAD;
  static clap_process_status CLAP_CALL
  process(const clap_plugin_t* plugin, const clap_process_t* block) noexcept KESTRUNE_AUDIO_THREAD;
  static const void* CLAP_CALL extension(const clap_plugin_t* plugin, const char* id);
  static void CLAP_CALL onMainThread(const clap_plugin_t* plugin);

  // Ports.
  static uint32_t CLAP_CALL audioPortCount(const clap_plugin_t* plugin, bool isInput);
  static bool CLAP_CALL audioPortInfo(const clap_plugin_t* plugin, uint32_t index, bool isInput,
                                      clap_audio_port_info_t* info);
  static uint32_t CLAP_CALL notePortCount(const clap_plugin_t* plugin, bool isInput);
  static bool CLAP_CALL notePortInfo(const clap_plugin_t* plugin, uint32_t index, bool isInput,
                                     clap_note_port_info_t* info);

  // Parameters.
  static uint32_t CLAP_CALL paramCount(const clap_plugin_t* plugin);
  static bool CLAP_CALL paramInfo(const clap_plugin_t* plugin, uint32_t index,
                                  clap_param_info_t* info);
  static bool CLAP_CALL paramValue(const clap_plugin_t* plugin, clap_id id, double* value);
  static bool CLAP_CALL valueToText(const clap_plugin_t* plugin, clap_id id, double value,
                                    char* text, uint32_t capacity);
  static bool CLAP_CALL textToValue(const clap_plugin_t* plugin, clap_id id, const char* text,
                                    double* value);
  static void CLAP_CALL flush(const clap_plugin_t* plugin, const clap_input_events_t* in,
                              const clap_output_events_t* out) noexcept KESTRUNE_AUDIO_THREAD;

  // State and presets.
  static bool CLAP_CALL saveStream(const clap_plugin_t* plugin, const clap_ostream_t* stream);
  static bool CLAP_CALL loadStream(const clap_plugin_t* plugin, const clap_istream_t* stream);
  static bool CLAP_CALL loadPreset(const clap_plugin_t* plugin, uint32_t kind, const char* location,
                                   const char* key);

  // The editor.
  static bool CLAP_CALL guiApiSupported(const clap_plugin_t* plugin, const char* api,
                                        bool floating);
  static bool CLAP_CALL guiPreferredApi(const clap_plugin_t* plugin, const char** api,
                                        bool* floating);
  static bool CLAP_CALL guiCreate(const clap_plugin_t* plugin, const char* api, bool floating);
  static void CLAP_CALL guiDestroy(const clap_plugin_t* plugin);
  static bool CLAP_CALL guiSetScale(const clap_plugin_t* plugin, double scale);
  static bool CLAP_CALL guiSize(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
  static bool CLAP_CALL guiCanResize(const clap_plugin_t* plugin);
  static bool CLAP_CALL guiResizeHints(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
  static bool CLAP_CALL guiAdjustSize(const clap_plugin_t* plugin, uint32_t* width,
                                      uint32_t* height);
  static bool CLAP_CALL guiSetSize(const clap_plugin_t* plugin, uint32_t width, uint32_t height);
  static bool CLAP_CALL guiSetParent(const clap_plugin_t* plugin, const clap_window_t* window);
  static bool CLAP_CALL guiSetTransient(const clap_plugin_t* plugin, const clap_window_t* window);
  static void CLAP_CALL guiSuggestTitle(const clap_plugin_t* plugin, const char* title);
  static bool CLAP_CALL guiShow(const clap_plugin_t* plugin);
  static bool CLAP_CALL guiHide(const clap_plugin_t* plugin);
  static void CLAP_CALL onTimer(const clap_plugin_t* plugin, clap_id timer);
  static void idleEditor(void* context);

  // The work behind them.
  void applyEvents(const clap_input_events_t* in, const clap_audio_buffer_t* output,
                   int32_t frames) noexcept KESTRUNE_AUDIO_THREAD;
  bool queueNote(const clap_event_header_t& header, int32_t offset) noexcept KESTRUNE_AUDIO_THREAD;
  static bool isPlainValue(const clap_event_param_value_t& event) noexcept KESTRUNE_AUDIO_THREAD;
  // A value the host sets inside a block (or flushes while active), on the sound; and one it
  // flushes inactive, on its main thread, on the desk.
  void applyParameter(const clap_event_param_value_t& event,
                      uint32_t time) noexcept KESTRUNE_AUDIO_THREAD;
  void changeParameter(const clap_event_param_value_t& event);
  void tellMoved(uint32_t which, uint32_t time) noexcept KESTRUNE_AUDIO_THREAD;
  void sendEditorNotes(const clap_output_events_t* out) noexcept KESTRUNE_AUDIO_THREAD;
  void askForMainThread() noexcept KESTRUNE_AUDIO_THREAD;
  void closeEditor();
  bool startIdling();
  void stopIdling();
  void tellValuesMoved();
  void programText(int32_t program, char* text, size_t capacity) const;

  // The editor's changes, as the host will read them.
  void beginGesture(int32_t index) override;
  void editedValue(int32_t index, float value) override;
  void endGesture(int32_t index) override;
  void parametersMoved() override;
  void patchEdited() override;
  void noteForHost(uint16_t type, int32_t index, float value);

  Instrument instrument_;
  clap_plugin_t plugin_;
  const clap_host_t* host_;
  const clap_host_params_t* hostParams_ = nullptr;
  const clap_host_timer_support_t* hostTimers_ = nullptr;
  const clap_host_state_t* hostState_ = nullptr;
  // Where the values that move without the host's write are told, during a process or flush.
  const clap_output_events_t* hostOut_ = nullptr;
  EditorFactory createEditor_;
  std::unique_ptr<HostedEditor> editor_;
  bool editorOpen_ = false;
  clap_id timer_ = kClapInvalidId;
#if defined(_WIN32)
  WindowTimer windowTimer_;
  bool windowTimerRunning_ = false;
#endif
  bool initialised_ = false;
  bool active_ = false;
  std::atomic<bool> processing_{false};
  // Set on the audio thread when a program change moved every parameter; the main thread tells
  // the host.
  std::atomic<bool> valuesMoved_{false};
  // A program change of this process or flush, for which the host is still to be asked.
  bool programMoved_ = false;
  std::array<EditorNote, kEditorNoteCapacity> notes_{};
  std::atomic<uint32_t> notesWritten_{0};
  std::atomic<uint32_t> notesRead_{0};
};
