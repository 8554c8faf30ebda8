// The standalone program as a user runs it: kestrune --no-gui on a private JACK server with the
// dummy backend, played by a test client's MIDI port and recorded by another's audio ports, the
// recording compared with the plug-in's render of the same notes at the same frames; once with
// its window, on a private X server, to see the strip follow MIDI program changes; with a server
// of the test's own that it kills and starts again; and with no audio system at all, for the one
// line the program prints.
#include <errno.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <semaphore.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/patch_record.h"
#include "tests/plugin_fixture.h"
#include "tests/scratch_folder.h"
#include "tests/standalone_program.h"
// Last: it brings the X headers, whose macros clash with names in the headers above.
#include "tests/standalone_window.h"

namespace {

constexpr int kRate = 48000;
constexpr int kPeriod = 256;
// Cycles between arming the clients and the first recorded frame, so that every connection made
// before arming is in the graph by then.
constexpr int kLeadCycles = 8;
constexpr int kRecordedFrames = kPeriod * 40;
constexpr int kWaitSeconds = 30;  // only a guard against a hang

struct NoteAt {
  int frame;  // from the first recorded frame
  uint8_t status, data1, data2;
};
// Onsets inside cycles, on a cycle's first frame, and a release crossing a cycle's end.
const NoteAt kPhrase[] = {{100, 0x90, 60, 100},  {256, 0x90, 64, 90}, {700, 0x90, 67, 80},
                          {3000, 0x80, 60, 0},   {3001, 0x80, 64, 0}, {5119, 0x80, 67, 0},
                          {6000, 0x90, 72, 127}, {9000, 0x80, 72, 0}};

// The program's state goes to a scratch folder; the server is private to this test program.
class ScratchHome {
 public:
  ScratchHome() {
    char pattern[] = "/tmp/kestrune-jack-XXXXXX";
    path = mkdtemp(pattern);
    setenv("HOME", path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
    setenv("JACK_DEFAULT_SERVER", ("kestrune-test-" + std::to_string(getpid())).c_str(), 1);
    // A client that finds no server starts the one this names; it ends with its last client.
    std::ofstream(path + "/.jackdrc")
        << "/usr/bin/jackd -d dummy -r " << kRate << " -p " << kPeriod << "\n";
  }
  ~ScratchHome() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string path;
};

// The two test clients: one sends the phrase, the other records, both from the same cycle on.
// Without a server name they join the default server, starting it when it is not running.
class JackProbe {
 public:
  explicit JackProbe(const char* server = nullptr) {
    sem_init(&done_, 0, 0);
    sem_init(&heard_, 0, 0);
    const jack_options_t named = jack_options_t(JackNoStartServer | JackServerName);
    sender_ = server != nullptr ? jack_client_open("sender", named, nullptr, server)
                                : jack_client_open("sender", JackNullOption, nullptr);
    recorder_ = server != nullptr ? jack_client_open("recorder", named, nullptr, server)
                                  : jack_client_open("recorder", JackNoStartServer, nullptr);
    if (sender_ == nullptr || recorder_ == nullptr) return;
    notes_ = jack_port_register(sender_, "notes", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    left_ = jack_port_register(recorder_, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    right_ = jack_port_register(recorder_, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    left.assign(kRecordedFrames, 0.0f);
    right.assign(kRecordedFrames, 0.0f);
    jack_set_process_callback(sender_, &JackProbe::sendCycle, this);
    jack_set_process_callback(recorder_, &JackProbe::recordCycle, this);
    jack_activate(sender_);
    jack_activate(recorder_);
  }
  ~JackProbe() {
    if (recorder_ != nullptr) jack_client_close(recorder_);
    if (sender_ != nullptr) jack_client_close(sender_);
    sem_destroy(&heard_);
    sem_destroy(&done_);
  }
  bool ok() const { return sender_ != nullptr && recorder_ != nullptr && notes_ && left_; }
  jack_nframes_t rate() const { return jack_get_sample_rate(sender_); }
  jack_nframes_t period() const { return jack_get_buffer_size(sender_); }

  // The program connects every MIDI output it finds as it starts; a connection already made is
  // as good as a new one.
  bool connectTo(const char* program) {
    const std::string name = program;
    const auto made = [](int answer) { return answer == 0 || answer == EEXIST; };
    return made(jack_connect(sender_, jack_port_name(notes_), (name + ":midi_in").c_str())) &&
           made(jack_connect(recorder_, (name + ":out_left").c_str(), jack_port_name(left_))) &&
           made(jack_connect(recorder_, (name + ":out_right").c_str(), jack_port_name(right_)));
  }

  // Ready for another phrase; called while no phrase is under way.
  void reset() {
    armed_ = false;
    start_ = -1;
    finished_ = false;
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
  }

  // Sends one message of two or three bytes at the start of the next cycle.
  void sendNow(std::initializer_list<uint8_t> bytes) {
    singleSize_ = std::min(bytes.size(), sizeof single_);
    std::copy_n(bytes.begin(), singleSize_, single_);
    singlePending_ = true;
  }
  // Plays the phrase and records from kLeadCycles on; answers whether the recording finished.
  bool playAndRecord() {
    armed_ = true;
    return waitFor(done_);
  }
  // Answers whether the recorder hears anything but silence from now on.
  bool hearsSound() {
    listening_ = true;
    return waitFor(heard_);
  }

  std::vector<float> left, right;

 private:
  static int sendCycle(jack_nframes_t frames, void* self) {
    static_cast<JackProbe*>(self)->send(frames);
    return 0;
  }
  static int recordCycle(jack_nframes_t frames, void* self) {
    static_cast<JackProbe*>(self)->record(frames);
    return 0;
  }

  static bool waitFor(sem_t& posted) {
    timespec limit;
    clock_gettime(CLOCK_REALTIME, &limit);
    limit.tv_sec += kWaitSeconds;
    return sem_timedwait(&posted, &limit) == 0;
  }

  void send(jack_nframes_t frames) {
    void* buffer = jack_port_get_buffer(notes_, frames);
    jack_midi_clear_buffer(buffer);
    if (singlePending_.exchange(false)) jack_midi_event_write(buffer, 0, single_, singleSize_);
    const int64_t cycle = jack_last_frame_time(sender_);
    if (armed_ && start_.load() < 0) start_ = cycle + int64_t(kLeadCycles) * frames;
    const int64_t start = start_.load();
    if (start < 0) return;
    for (const NoteAt& note : kPhrase) {
      const int64_t at = start + note.frame - cycle;
      if (at < 0 || at >= int64_t(frames)) continue;
      const jack_midi_data_t bytes[] = {note.status, note.data1, note.data2};
      jack_midi_event_write(buffer, jack_nframes_t(at), bytes, sizeof bytes);
    }
  }

  void record(jack_nframes_t frames) {
    if (listening_) {
      const auto* l = static_cast<const float*>(jack_port_get_buffer(left_, frames));
      if (std::any_of(l, l + frames, [](float sample) { return sample != 0.0f; })) {
        listening_ = false;
        sem_post(&heard_);
      }
    }
    const int64_t start = start_.load();
    if (start < 0 || finished_) return;
    const int64_t cycle = jack_last_frame_time(recorder_);
    if (cycle < start) return;
    const auto* l = static_cast<const float*>(jack_port_get_buffer(left_, frames));
    const auto* r = static_cast<const float*>(jack_port_get_buffer(right_, frames));
    for (jack_nframes_t i = 0; i < frames; ++i) {
      const int64_t at = cycle - start + i;
      if (at >= kRecordedFrames) break;
      left[size_t(at)] = l[i];
      right[size_t(at)] = r[i];
    }
    if (cycle - start + frames >= kRecordedFrames) {
      finished_ = true;
      sem_post(&done_);
    }
  }

  jack_client_t* sender_ = nullptr;
  jack_client_t* recorder_ = nullptr;
  jack_port_t* notes_ = nullptr;
  jack_port_t* left_ = nullptr;
  jack_port_t* right_ = nullptr;
  std::atomic<bool> armed_{false};
  std::atomic<int64_t> start_{-1};
  std::atomic<bool> singlePending_{false};
  jack_midi_data_t single_[3] = {};
  size_t singleSize_ = 0;
  std::atomic<bool> finished_{false};
  std::atomic<bool> listening_{false};
  sem_t done_;
  sem_t heard_;
};

// The plug-in's render of the phrase in blocks of the server's period, from a fresh instance.
void renderReference(int program, std::vector<float>& left, std::vector<float>& right,
                     int rate = kRate, int period = kPeriod) {
  HostedEffect fx(pluginModule());
  ASSERT_TRUE(fx.ok()) << fx.error();
  fx.start(float(rate), period);
  if (program >= 0) fx.setProgram(program);
  left.assign(kRecordedFrames, 0.0f);
  right.assign(kRecordedFrames, 0.0f);
  for (int block = 0; block < kRecordedFrames; block += period) {
    std::vector<MidiMessage> events;
    for (const NoteAt& note : kPhrase) {
      if (note.frame >= block && note.frame < block + period)
        events.push_back({note.frame - block, note.status, note.data1, note.data2});
    }
    if (!events.empty()) fx.sendMidi(events);
    float* outputs[] = {left.data() + block, right.data() + block};
    fx.process(outputs, period);
  }
}

std::vector<char> fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return i;
  }
  return a.size();
}

// One server and one pair of test clients for the test program: a server started by a client
// ends with its last client, and a second one started at once could meet the first one ending.
class StandaloneJackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new ScratchHome;
    if (access("/usr/bin/jackd", X_OK) == 0) probe_ = new JackProbe;
  }
  static void TearDownTestSuite() {
    delete probe_;
    probe_ = nullptr;
    delete home_;
    home_ = nullptr;
  }
  void SetUp() override {
    if (probe_ == nullptr) GTEST_SKIP() << "jackd is not installed";
    if (!probe_->ok()) GTEST_SKIP() << "the JACK dummy server did not start";
    ASSERT_EQ(probe_->rate(), jack_nframes_t(kRate));
    ASSERT_EQ(probe_->period(), jack_nframes_t(kPeriod));
    probe_->reset();
  }
  static ScratchHome* home_;
  static JackProbe* probe_;
};
ScratchHome* StandaloneJackTest::home_ = nullptr;
JackProbe* StandaloneJackTest::probe_ = nullptr;

// The chorus's sweep runs from the moment the program starts, which the test cannot know; these
// programs have no sweep, so the recording owes nothing to how long the program ran before.
constexpr int kUnsweptProgram = 32;
constexpr int kOtherUnsweptProgram = 34;

TEST_F(StandaloneJackTest, PlaysTheNotesAtTheirFramesAsThePluginDoes) {
  Program kestrune({"--no-gui", "--audio", "jack", "--program", std::to_string(kUnsweptProgram)});
  ASSERT_NE(kestrune.waitForLine("kestrune: playing through JACK"), "");
  ASSERT_TRUE(probe_->connectTo("kestrune"));
  ASSERT_TRUE(probe_->playAndRecord());

  std::vector<float> left, right;
  renderReference(kUnsweptProgram, left, right);
  EXPECT_GT(*std::max_element(left.begin(), left.end()), 0.01f);
  EXPECT_EQ(firstDifference(probe_->left, left), left.size());
  EXPECT_EQ(firstDifference(probe_->right, right), right.size());
  EXPECT_EQ(kestrune.stop(SIGINT), 0);
}

TEST_F(StandaloneJackTest, ProgramChangeSelectsTheProgram) {
  constexpr int kProgram = kOtherUnsweptProgram;
  Program kestrune({"--no-gui", "--audio", "jack", "--program", std::to_string(kUnsweptProgram)});
  ASSERT_NE(kestrune.waitForLine("kestrune: playing through JACK"), "");
  ASSERT_TRUE(probe_->connectTo("kestrune"));
  probe_->sendNow({0xC0, kProgram});
  ASSERT_NE(kestrune.waitForLine("kestrune: program " + std::to_string(kProgram)), "");
  ASSERT_TRUE(probe_->playAndRecord());

  std::vector<float> left, right;
  renderReference(kProgram, left, right);
  EXPECT_EQ(firstDifference(probe_->left, left), left.size());
  EXPECT_EQ(kestrune.stop(), 0);
}

// With its window open the program shows a program chosen by MIDI in the strip, as one chosen
// there.
TEST_F(StandaloneJackTest, TheWindowShowsTheProgramAProgramChangeSelects) {
  if (testDisplay() == nullptr) GTEST_SKIP() << "Xvfb is not installed";
  constexpr int kProgram = kOtherUnsweptProgram;
  Program kestrune({"--audio", "jack", "--program", std::to_string(kUnsweptProgram)});
  ASSERT_NE(kestrune.waitForLine("kestrune: playing through JACK"), "");
  ASSERT_NE(kestrune.waitForLine("kestrune: the window is open"), "");
  const Window window = findProgramWindow();
  ASSERT_NE(window, 0u);
  HostedEffect fx(pluginModule());
  // Shown first as it starts, so that the change is seen as a change.
  ASSERT_TRUE(shows(window, kEditorWidth, kStripHeight,
                    stripPicture(kUnsweptProgram, fx.programNameIndexed(kUnsweptProgram))));
  ASSERT_TRUE(probe_->connectTo("kestrune"));
  probe_->sendNow({0xC0, kProgram});
  ASSERT_NE(kestrune.waitForLine("kestrune: program " + std::to_string(kProgram)), "");
  EXPECT_TRUE(shows(window, kEditorWidth, kStripHeight,
                    stripPicture(kProgram, fx.programNameIndexed(kProgram))));
  EXPECT_EQ(kestrune.stop(), 0);
}

// The state saved as the program ends is where the next run starts: the patch and its program.
TEST_F(StandaloneJackTest, StartsWhereTheLastRunEnded) {
  {
    Program first(
        {"--no-gui", "--audio", "jack", "--program", std::to_string(kOtherUnsweptProgram)});
    ASSERT_NE(first.waitForLine("kestrune: playing through JACK"), "");
    EXPECT_EQ(first.stop(SIGINT), 0);
  }
  const std::vector<char> bytes = fileBytes(home_->path + "/config/kestrune/state.bin");
  ASSERT_EQ(bytes.size(), size_t(kPatchBytes) + 4);
  EXPECT_EQ(bytes[kPatchBytes], char(kOtherUnsweptProgram));

  Program second({"--no-gui", "--audio", "jack"});
  ASSERT_NE(second.waitForLine("kestrune: playing through JACK"), "");
  ASSERT_TRUE(probe_->connectTo("kestrune"));
  ASSERT_TRUE(probe_->playAndRecord());
  std::vector<float> left, right;
  renderReference(kOtherUnsweptProgram, left, right);
  EXPECT_EQ(firstDifference(probe_->left, left), left.size());
  EXPECT_EQ(second.stop(), 0);
}

const char kPlaying[] =
    "kestrune: playing through JACK as kestrune at 48000 Hz, 256 frames a buffer\n";

// Beside its playing line the program says what the server's settings override and what a MIDI
// port's name matches nothing; a name that matches says nothing more.
TEST_F(StandaloneJackTest, SaysWhatTheServerSettlesAndWhatMatchesNothing) {
  struct NoticeCase {
    std::vector<std::string> arguments;
    const char* notice;  // null: the playing line alone
  };
  const NoticeCase kNotices[] = {
      {{"--rate", "44100"},
       "kestrune: the JACK server's rate and buffer size apply, not --rate 44100\n"},
      {{"--buffer", "128", "--rate", "96000"},
       "kestrune: the JACK server's rate and buffer size apply, not --rate 96000 --buffer 128\n"},
      {{"--midi", "no-such-port"}, "kestrune: no MIDI port matches --midi no-such-port\n"},
      {{"--midi", "sender:no"}, nullptr},
  };
  for (const NoticeCase& notice : kNotices) {
    std::vector<std::string> arguments = {"--no-gui", "--audio", "jack"};
    arguments.insert(arguments.end(), notice.arguments.begin(), notice.arguments.end());
    Program kestrune(arguments);
    ASSERT_NE(kestrune.waitForLine("kestrune: playing through JACK"), "");
    EXPECT_EQ(kestrune.stop(), 0);
    std::vector<std::string> expected = {kPlaying};
    if (notice.notice != nullptr) expected.insert(expected.begin(), notice.notice);
    EXPECT_EQ(kestrune.allLines(), expected) << notice.arguments.back();
  }
}

// A second instance on the same server plays under the name the server gives it, and keeps its
// state apart from the first one's.
TEST_F(StandaloneJackTest, ASecondInstanceHasItsOwnNameAndStateFile) {
  Program first({"--no-gui", "--audio", "jack", "--program", std::to_string(kUnsweptProgram)});
  ASSERT_EQ(first.waitForLine("kestrune: playing through JACK"), kPlaying);
  Program second(
      {"--no-gui", "--audio", "jack", "--program", std::to_string(kOtherUnsweptProgram)});
  const std::string prefix = "kestrune: playing through JACK as ";
  const std::string line = second.waitForLine(prefix);
  ASSERT_NE(line.find(" at 48000 Hz"), std::string::npos) << line;
  const std::string name = line.substr(prefix.size(), line.find(" at ") - prefix.size());
  EXPECT_NE(name, "kestrune");
  EXPECT_FALSE(name.empty());

  // The first saves first, so that a second saving over its file would leave its own program.
  EXPECT_EQ(first.stop(), 0);
  EXPECT_EQ(second.stop(), 0);
  const std::string folder = home_->path + "/config/kestrune/";
  const std::vector<char> firstState = fileBytes(folder + "state.bin");
  const std::vector<char> secondState = fileBytes(folder + "state-" + name + ".bin");
  ASSERT_EQ(firstState.size(), size_t(kPatchBytes) + 4);
  ASSERT_EQ(secondState.size(), size_t(kPatchBytes) + 4);
  EXPECT_EQ(firstState[kPatchBytes], char(kUnsweptProgram));
  EXPECT_EQ(secondState[kPatchBytes], char(kOtherUnsweptProgram));
}

// A scratch folder for a test's state and files, removed with it.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/kestrune-standalone-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~ScratchFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string path;
};

// Nothing answers: a JACK server that nobody runs, an ALSA configuration without a device or a
// sequencer in it, whatever cards the machine has, and a PulseAudio server that is not there.
TEST(StandaloneMessagesTest, SaysInOneLineWhatIsMissing) {
  const ScratchFolder scratch;
  const std::vector<std::string> nothingAnswers = {
      "JACK_DEFAULT_SERVER=kestrune-absent-" + std::to_string(getpid()),
      "ALSA_CONFIG_PATH=/dev/null", "PULSE_SERVER=unix:" + scratch.path + "/no-server",
      "HOME=" + scratch.path, "XDG_CONFIG_HOME=" + scratch.path};
  const std::string missing = scratch.path + "/missing.bin";
  struct MessageCase {
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> output;  // every line
  };
  const MessageCase kMessages[] = {
      {{"--no-gui"},
       1,
       {"kestrune: no audio output: JACK: no JACK server running; no alsa output device\n"}},
      {{"--no-gui", "--audio", "jack"},
       1,
       {"kestrune: no audio output: JACK: no JACK server running\n"}},
      {{"--no-gui", "--audio", "alsa"}, 1, {"kestrune: no audio output: no alsa output device\n"}},
      {{"--no-gui", "--audio", "pulse"},
       1,
       {"kestrune: no audio output: no pulse output device\n"}},
      {{"--list-ports"},
       0,
       {"JACK MIDI outputs:\n", "(none)\n", "ALSA sequencer ports:\n", "(none)\n",
        "ALSA devices:\n", "(none)\n"}},
      {{"--no-gui", "--audio", "none", "--patch", missing},
       1,
       {"kestrune: " + missing + ": cannot be opened: No such file or directory\n"}},
      {{"--no-gui", "--audio", "none", "--patch", scratch.path},
       1,
       {"kestrune: " + scratch.path + ": is not a file\n"}},
  };
  for (const MessageCase& message : kMessages) {
    Program kestrune(message.arguments, nothingAnswers);
    EXPECT_EQ(kestrune.allLines(), message.output) << message.arguments.back();
    EXPECT_EQ(kestrune.waitForExit(), message.status) << message.arguments.back();
  }
}

// A JACK server of the test's own, under a name of its own, that the test ends as a crash or a
// user ends a server and starts again.
class OwnServer {
 public:
  OwnServer() : name("kestrune-own-" + std::to_string(getpid())) {}
  ~OwnServer() { end(SIGTERM); }
  OwnServer(const OwnServer&) = delete;
  OwnServer& operator=(const OwnServer&) = delete;

  // Answers whether the server came to take clients.
  bool start(int rate, int period) {
    // Asking a server that is not up yet is expected here, not worth the library's reports.
    jack_set_error_function([](const char*) {});
    const std::string rateText = std::to_string(rate);
    const std::string periodText = std::to_string(period);
    const char* argv[] = {"jackd",          "-n", name.c_str(),       "-d",   "dummy", "-r",
                          rateText.c_str(), "-p", periodText.c_str(), nullptr};
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // The server goes with the test program, also when that is killed or crashes.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
      execv("/usr/bin/jackd", const_cast<char* const*>(argv));
      _exit(127);
    }
    if (pid_ < 0) return false;
    // The server says nothing when it is ready, so the test asks until it answers; the pause
    // between asks only spares the processor, and the bound only guards against a hang.
    const jack_options_t named = jack_options_t(JackNoStartServer | JackServerName);
    constexpr int kAsks = 3000;
    const timespec pause = {0, 10'000'000};
    for (int ask = 0; ask < kAsks; ++ask) {
      if (jack_client_t* client = jack_client_open("ready", named, nullptr, name.c_str())) {
        jack_client_close(client);
        return true;
      }
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
      nanosleep(&pause, nullptr);
    }
    return false;
  }

  // Ends the server with signal and waits until it is gone.
  void end(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  const std::string name;

 private:
  pid_t pid_ = -1;
};

class StandaloneServerLossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/jackd", X_OK) != 0) GTEST_SKIP() << "jackd is not installed";
  }
  // The program started on the test's own server, its state in the test's scratch folder.
  std::vector<std::string> environment() const {
    return {"JACK_DEFAULT_SERVER=" + server.name, "HOME=" + scratch.path,
            "XDG_CONFIG_HOME=" + scratch.path};
  }
  std::vector<char> savedState() const { return fileBytes(scratch.path + "/kestrune/state.bin"); }

  ScratchFolder scratch;
  OwnServer server;
};

// Headless, the program saves its state as the server goes and ends with a failure when it does
// not come back.
TEST_F(StandaloneServerLossTest, WithoutItsWindowEndsWhenTheServerStaysAway) {
  ASSERT_TRUE(server.start(kRate, kPeriod));
  Program kestrune({"--no-gui", "--program", std::to_string(kOtherUnsweptProgram)}, environment());
  ASSERT_EQ(kestrune.waitForLine("kestrune: playing through JACK"), kPlaying);
  server.end(SIGKILL);
  EXPECT_EQ(kestrune.waitForLine("kestrune: the JACK server"),
            "kestrune: the JACK server went away; the state is saved, waiting 5 seconds for it "
            "to come back\n");
  const std::vector<char> state = savedState();
  ASSERT_EQ(state.size(), size_t(kPatchBytes) + 4);
  EXPECT_EQ(state[kPatchBytes], char(kOtherUnsweptProgram));
  EXPECT_EQ(kestrune.waitForLine("kestrune: "), "kestrune: the JACK server did not come back\n");
  EXPECT_EQ(kestrune.waitForExit(), 1);
}

// A server stopped while a note sounds and started again at other settings: the program joins it
// and plays the phrase as a fresh plug-in does at those settings, the note from before forgotten.
TEST_F(StandaloneServerLossTest, JoinsAServerThatComesBackAndPlaysAtItsSettings) {
  constexpr int kOtherRate = 44100;
  constexpr int kOtherPeriod = 512;
  ASSERT_TRUE(server.start(kRate, kPeriod));
  Program kestrune({"--no-gui", "--program", std::to_string(kUnsweptProgram)}, environment());
  ASSERT_EQ(kestrune.waitForLine("kestrune: playing through JACK"), kPlaying);
  {
    JackProbe before(server.name.c_str());
    ASSERT_TRUE(before.ok());
    ASSERT_TRUE(before.connectTo("kestrune"));
    before.sendNow({0x90, 60, 100});
    ASSERT_TRUE(before.hearsSound());
    server.end(SIGTERM);
  }
  ASSERT_NE(kestrune.waitForLine("kestrune: the JACK server went away"), "");
  EXPECT_EQ(savedState().size(), size_t(kPatchBytes) + 4);

  ASSERT_TRUE(server.start(kOtherRate, kOtherPeriod));
  EXPECT_EQ(kestrune.waitForLine("kestrune: playing through JACK"),
            "kestrune: playing through JACK as kestrune at 44100 Hz, 512 frames a buffer\n");
  JackProbe after(server.name.c_str());
  ASSERT_TRUE(after.ok());
  ASSERT_TRUE(after.connectTo("kestrune"));
  ASSERT_TRUE(after.playAndRecord());
  std::vector<float> left, right;
  renderReference(kUnsweptProgram, left, right, kOtherRate, kOtherPeriod);
  EXPECT_GT(*std::max_element(left.begin(), left.end()), 0.01f);
  EXPECT_EQ(firstDifference(after.left, left), left.size());
  EXPECT_EQ(firstDifference(after.right, right), right.size());
  EXPECT_EQ(kestrune.stop(), 0);
}

}  // namespace
