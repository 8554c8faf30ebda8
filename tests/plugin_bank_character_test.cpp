// Every built-in program played through the loaded library and measured: each named sound has
// the character its family name promises, no two named sounds are near-copies, and the empty
// slots stay silent. The checks read features measured from one rendering of each program.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/host/vst_host.h"

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;
constexpr int kFrame = 441;  // 10 ms of RMS envelope
constexpr double kFrameMs = 10.0;
// Samples in a stretch given in milliseconds.
constexpr size_t ms(int milliseconds) {
  return size_t(milliseconds) * size_t(kRate) / 1000;
}
constexpr int kHeld = int(ms(1500));  // long enough for the slowest attacks to arrive
constexpr int kMaxRelease = int(kRate) * 9;
constexpr int kPrograms = 96;
constexpr int kNamed = 91;
constexpr double kPi = 3.14159265358979323846;

enum class Family { Other, Bass, Pad, Strings, Organ, Struck, Bell, Drum, Lead, Chordal };

Family familyOf(const std::string& name) {
  auto starts = [&name](const char* prefix) { return name.rfind(prefix, 0) == 0; };
  if (starts("Bass")) return Family::Bass;
  if (starts("Pad")) return Family::Pad;
  if (starts("Strings")) return Family::Strings;
  if (starts("Organ")) return Family::Organ;
  if (starts("Keys") || starts("A.Piano") || starts("E.Piano") || starts("A.Guitar") ||
      starts("E.Guitar"))
    return Family::Struck;
  if (starts("Bell")) return Family::Bell;
  if (starts("Drum")) return Family::Drum;
  if (starts("Lead")) return Family::Lead;
  if (starts("Brass")) return Family::Chordal;
  return Family::Other;
}

std::vector<int> testNotes(Family family) {
  switch (family) {
    case Family::Bass:
      return {36};
    case Family::Pad:
    case Family::Strings:
    case Family::Organ:
    case Family::Chordal:
      return {60, 64, 67};
    default:
      return {60};
  }
}

struct Take {
  std::vector<float> mono;  // the mean of both channels
  float peak = 0.0f;
  bool finite = true;
};

// Holds the notes for kHeld frames, then renders the release until half a second has stayed
// below -100 dB of the loudest moment, or for kMaxRelease frames.
Take play(HostedEffect& fx, const std::vector<int>& notes) {
  Take take;
  std::vector<float> left(static_cast<size_t>(kBlock)), right(static_cast<size_t>(kBlock));
  std::vector<MidiMessage> on;
  for (int n : notes)
    on.push_back({0, 0x90, uint8_t(n), 100});
  fx.sendMidi(on);
  int quiet = 0;
  for (int done = 0; done < kHeld + kMaxRelease; done += kBlock) {
    if (done <= kHeld && kHeld < done + kBlock) {
      std::vector<MidiMessage> off;
      for (int n : notes)
        off.push_back({kHeld - done, 0x80, uint8_t(n), 0});
      fx.sendMidi(off);
    }
    float* outputs[2] = {left.data(), right.data()};
    fx.process(outputs, kBlock);
    float blockPeak = 0.0f;
    for (size_t i = 0; i < size_t(kBlock); ++i) {
      take.finite = take.finite && std::isfinite(left[i]) && std::isfinite(right[i]);
      blockPeak = std::max({blockPeak, std::fabs(left[i]), std::fabs(right[i])});
      take.mono.push_back(0.5f * (left[i] + right[i]));
    }
    take.peak = std::max(take.peak, blockPeak);
    if (done > kHeld) {
      quiet = blockPeak < take.peak * 1e-5f ? quiet + kBlock : 0;
      if (quiet >= int(kRate) / 2) break;
    }
  }
  return take;
}

std::vector<double> rmsEnvelope(const std::vector<float>& x) {
  std::vector<double> env;
  for (size_t start = 0; start + kFrame <= x.size(); start += kFrame) {
    double sum = 0.0;
    for (size_t i = start; i < start + kFrame; ++i)
      sum += double(x[i]) * x[i];
    env.push_back(std::sqrt(sum / kFrame));
  }
  return env;
}

void fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1)
      j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2.0 * kPi / double(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1.0;
      for (size_t k = 0; k < len / 2; ++k, wk *= w) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// Magnitude spectrum of n samples from start, under a four-term Blackman-Harris window whose
// side lobes sit below -90 dB, so that they are never mistaken for partials.
std::vector<double> spectrum(const std::vector<float>& x, size_t start, size_t n) {
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = 2.0 * kPi * double(i) / double(n);
    const double w =
        0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    a[i] = start + i < x.size() ? double(x[start + i]) * w : 0.0;
  }
  fft(a);
  std::vector<double> mag(n / 2);
  for (size_t k = 0; k < n / 2; ++k)
    mag[k] = std::abs(a[k]);
  return mag;
}

// Magnitude-weighted mean frequency of the spectrum averaged over [from, to).
double centroid(const std::vector<float>& x, size_t from, size_t to) {
  constexpr size_t n = 4096;
  std::vector<double> sum(n / 2, 0.0);
  for (size_t s = from; s + n <= to; s += n / 2) {
    const std::vector<double> mag = spectrum(x, s, n);
    for (size_t k = 0; k < n / 2; ++k)
      sum[k] += mag[k];
  }
  double weighted = 0.0, total = 0.0;
  for (size_t k = 1; k < n / 2; ++k) {
    weighted += sum[k] * double(k) * kRate / n;
    total += sum[k];
  }
  return total > 0.0 ? weighted / total : 0.0;
}

// Share of the partials' energy that lies off the series built on the lowest prominent partial
// (within 20 dB of the strongest), the way the ear hears the pitch of a bell.
double inharmonicity(const std::vector<float>& x, size_t start) {
  constexpr size_t n = 16384;
  const std::vector<double> mag = spectrum(x, start, n);
  const double strongest = *std::max_element(mag.begin() + 2, mag.end());
  if (strongest <= 0.0) return 0.0;
  struct Peak {
    double freq, energy;
  };
  std::vector<Peak> peaks;
  for (size_t k = 2; k + 1 < mag.size(); ++k) {
    if (mag[k] < strongest * 0.01 || mag[k] < mag[k - 1] || mag[k] <= mag[k + 1]) continue;
    const double a = std::log(mag[k - 1]), b = std::log(mag[k]), c = std::log(mag[k + 1]);
    const double offset = 0.5 * (a - c) / (a - 2 * b + c);
    peaks.push_back({(double(k) + offset) * kRate / n, mag[k] * mag[k]});
  }
  double f0 = 0.0;
  for (const Peak& p : peaks) {
    if (p.energy >= strongest * strongest * 0.01) {
      f0 = p.freq;
      break;
    }
  }
  double off = 0.0, total = 0.0;
  for (const Peak& p : peaks) {
    const double ratio = p.freq / f0;
    total += p.energy;
    if (std::fabs(ratio - std::round(ratio)) > 0.04) off += p.energy;
  }
  return total > 0.0 ? off / total : 0.0;
}

// Upward zero crossings per second in [from, to).
double crossingRate(const std::vector<float>& x, size_t from, size_t to) {
  int crossings = 0;
  for (size_t i = from + 1; i < to && i < x.size(); ++i)
    crossings += x[i - 1] < 0.0f && x[i] >= 0.0f;
  return crossings * kRate / double(to - from);
}

struct Features {
  std::string name;
  Family family = Family::Other;
  float peak = 0.0f;
  bool finite = true;
  double peakRms = 0.0;
  double attackMs = 0.0;      // until 90% of the peak RMS
  double earlyRatio = 0.0;    // RMS 300 ms into the note / peak RMS
  double sustainRatio = 0.0;  // RMS over the last 100 ms of the hold / peak RMS
  double decayDb = 0.0;       // the first 100 ms at full level over the last 100 ms held, dB
  double soundingMs = 0.0;    // last moment within the hold above -30 dB of the peak RMS
  double releaseEndMs = 0.0;  // after note-off, until below -60 dB of the peak RMS for good
  double centroidHz = 0.0;
  double inharmonic = 0.0;
  double pitchFall = 0.0;  // crossing rate over the first 40 ms / over 100..200 ms
};

Features measure(const std::string& name, Family family, const Take& take) {
  Features f;
  f.name = name;
  f.family = family;
  f.peak = take.peak;
  f.finite = take.finite;
  const std::vector<double> env = rmsEnvelope(take.mono);
  const size_t heldFrames = kHeld / kFrame;
  f.peakRms = *std::max_element(env.begin(), env.end());
  if (f.peakRms <= 0.0) return f;
  const size_t attack =
      size_t(std::find_if(env.begin(), env.end(), [&](double v) { return v >= 0.9 * f.peakRms; }) -
             env.begin());
  f.attackMs = double(attack + 1) * kFrameMs;
  f.earlyRatio = env[ms(300) / kFrame] / f.peakRms;
  double late = 0.0;
  for (size_t i = heldFrames - 10; i < heldFrames; ++i)
    late += env[i] / 10.0;
  f.sustainRatio = late / f.peakRms;
  double arrived = 0.0;
  for (size_t i = attack; i < attack + 10; ++i)
    arrived += env[std::min(i, heldFrames - 1)] / 10.0;
  f.decayDb = std::min(60.0, 20.0 * std::log10(arrived / std::max(late, 1e-9)));
  for (size_t i = 0; i < heldFrames; ++i)
    if (env[i] > f.peakRms * 0.0316) f.soundingMs = double(i + 1) * kFrameMs;
  for (size_t i = heldFrames; i < env.size(); ++i)
    if (env[i] > f.peakRms * 1e-3) f.releaseEndMs = double(i + 1 - heldFrames) * kFrameMs;
  f.centroidHz = centroid(take.mono, ms(100), kHeld);
  f.inharmonic = inharmonicity(take.mono, ms(200));
  f.pitchFall =
      crossingRate(take.mono, 0, ms(40)) / std::max(1.0, crossingRate(take.mono, ms(100), ms(200)));
  return f;
}

// The features that make up a sound's identity, on scales where equal steps sound alike.
std::array<double, 8> identity(const Features& f) {
  return {std::log2(f.attackMs),
          f.earlyRatio,
          f.sustainRatio,
          f.decayDb / 20.0,
          std::log2(f.soundingMs + 10.0),
          std::log2(f.releaseEndMs + 10.0),
          std::log2(f.centroidHz + 1.0),
          f.inharmonic};
}

const PluginModule& module() {
  static const PluginModule loaded(KESTRUNE_MODULE);
  return loaded;
}

// Each program is rendered once per test program, when a test first asks for it: a run of one
// case renders one program, a run of them all renders the bank once.
const Features& features(int program) {
  static std::array<std::unique_ptr<Features>, kPrograms> measured;
  std::unique_ptr<Features>& slot = measured[size_t(program)];
  if (!slot) {
    HostedEffect fx(module());
    fx.start(kRate, kBlock);
    fx.setProgram(program);
    const std::string name = fx.programName();
    const Family family = familyOf(name);
    slot = std::make_unique<Features>(measure(name, family, play(fx, testNotes(family))));
  }
  return *slot;
}

class BankCharacterTest : public ::testing::TestWithParam<int> {};

TEST_P(BankCharacterTest, SoundsTrueToItsFamily) {
  ASSERT_TRUE(module().ok()) << module().error();
  const Features& f = features(GetParam());
  EXPECT_TRUE(f.finite) << f.name;
  if (GetParam() >= kNamed) {
    EXPECT_EQ(f.name, "");
    EXPECT_EQ(f.peak, 0.0f);
    return;
  }
  SCOPED_TRACE(f.name);
  // -46 dBFS: quieter than that, a preset is heard as broken next to its neighbours.
  EXPECT_GT(f.peak, 0.005f);
  EXPECT_LT(f.peak, 1.0f);
  // The longest release in the bank is 5 s; 8 s leaves room for the effects' tails.
  EXPECT_LT(f.releaseEndMs, 8000.0);
  switch (f.family) {
    case Family::Bass:
      // Two octaves below middle C, a bass's energy sits in the lowest octaves of a piano.
      EXPECT_LT(f.centroidHz, 700.0);
      break;
    case Family::Pad:
    case Family::Strings:
      // A struck or plucked sound peaks within 30 ms; from 100 ms on, an onset swells.
      EXPECT_GT(f.attackMs, 100.0);
      break;
    case Family::Organ:
      // Steady within 1 dB, a margin for the chorus's slow swing on a held chord.
      EXPECT_LT(std::fabs(f.decayDb), 1.0);
      break;
    case Family::Struck:
      // Full level within 30 ms; at least 3 dB down by the end of the hold, a fade the ear
      // follows without comparing.
      EXPECT_LT(f.attackMs, 30.0);
      EXPECT_GT(f.decayDb, 3.0);
      break;
    case Family::Bell:
      // Still ringing above -30 dB when the 1.5 s hold ends and for a second after the key is
      // let go, and a tenth of the partials' energy off the harmonic series.
      EXPECT_GE(f.soundingMs, 1500.0);
      EXPECT_GT(f.releaseEndMs, 1000.0);
      EXPECT_GT(f.inharmonic, 0.1);
      break;
    case Family::Drum:
      // Gone (-30 dB) within 400 ms while held, and the pitch at least a third higher at the
      // hit than a tenth of a second later.
      EXPECT_LT(f.soundingMs, 400.0);
      EXPECT_GT(f.pitchFall, 1.33);
      break;
    case Family::Lead:
      // Within 6 dB of its loudest while held, and brighter than its fundamental's third
      // harmonic (785 Hz on middle C).
      EXPECT_GT(f.sustainRatio, 0.5);
      EXPECT_GT(f.centroidHz, 785.0);
      break;
    default:
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, BankCharacterTest, ::testing::Range(0, kPrograms));

TEST(BankCharacter, NoTwoNamedProgramsAreNearCopies) {
  ASSERT_TRUE(module().ok()) << module().error();
  constexpr size_t dims = std::tuple_size_v<decltype(identity(Features{}))>;
  // Each feature in units of its spread across the bank, so that none dominates the distance.
  std::array<double, dims> mean{}, spread{};
  for (int p = 0; p < kNamed; ++p) {
    const auto v = identity(features(p));
    for (size_t d = 0; d < dims; ++d)
      mean[d] += v[d] / kNamed;
  }
  for (int p = 0; p < kNamed; ++p) {
    const auto v = identity(features(p));
    for (size_t d = 0; d < dims; ++d)
      spread[d] += (v[d] - mean[d]) * (v[d] - mean[d]) / kNamed;
  }
  for (double& s : spread)
    s = std::max(std::sqrt(s), 1e-9);
  double smallest = 1e9;
  int first = 0, second = 0;
  for (int a = 0; a < kNamed; ++a) {
    for (int b = a + 1; b < kNamed; ++b) {
      const auto va = identity(features(a)), vb = identity(features(b));
      double sum = 0.0;
      for (size_t d = 0; d < dims; ++d)
        sum += std::pow((va[d] - vb[d]) / spread[d], 2.0);
      if (std::sqrt(sum) < smallest) {
        smallest = std::sqrt(sum);
        first = a;
        second = b;
      }
    }
  }
  // A tenth of the bank's spread in one feature is the smallest step heard as a different
  // sound; two renders of one record differ by nothing, and two records on one envelope set
  // with a like brightness come within it.
  const std::string pair = features(first).name + " and " + features(second).name;
  EXPECT_GT(smallest, 0.1) << pair;
  RecordProperty("closestPair", pair + ": " + std::to_string(smallest));
}

}  // namespace
