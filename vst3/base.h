// Our own declarations of the VST 3 binary interface's ground floor: interface ids, result codes,
// the UTF-16 text types, the counted base interface, byte streams and the module's class
// factory. Written from the published interface facts; hosts compiled elsewhere call these
// vtables in this order and read these records at these offsets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

static_assert(sizeof(void*) == 8, "the VST 3 module is built for 64-bit hosts only");

#if defined(_WIN32)
#define VST3_CALL __stdcall
#else
#define VST3_CALL
#endif

namespace vst3 {

using Result = int32_t;
using Utf16 = char16_t;
using String128 = Utf16[128];
// An interface or class id is 16 bytes, passed by address.
using Uid = std::array<char, 16>;
// Text ids (message ids, view names, platform types) are plain C strings.
using TextId = const char*;
using TBool = uint8_t;

// The four 32-bit words an id is published as, laid out as this platform's hosts compare them:
// on Windows the first word and the two halves of the second are little-endian, as a COM GUID
// stores them; elsewhere every word is big-endian.
constexpr Uid uidOf(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
  Uid id{};
  const uint32_t words[4] = {w1, w2, w3, w4};
  for (int w = 0; w < 4; ++w)
    for (int b = 0; b < 4; ++b)
      id[size_t(4 * w + b)] = char(uint8_t(words[w] >> (24 - 8 * b)));
#if defined(_WIN32)
  const uint8_t order[8] = {0, 1, 2, 3, 6, 7, 4, 5};
  for (int b = 0; b < 8; ++b)
    id[size_t(b)] = char(uint8_t(words[order[b] / 4] >> (8 * (order[b] % 4))));
#endif
  return id;
}

constexpr bool sameUid(const char* a, const Uid& b) {
  if (a == nullptr) return false;
  for (size_t k = 0; k < b.size(); ++k)
    if (a[k] != b[k]) return false;
  return true;
}

// Result codes: COM's values on Windows, the interface's own elsewhere.
#if defined(_WIN32)
constexpr Result kNoInterface = Result(0x80004002u);
constexpr Result kInvalidArgument = Result(0x80070057u);
constexpr Result kNotImplemented = Result(0x80004001u);
constexpr Result kInternalError = Result(0x80004005u);
constexpr Result kOutOfMemory = Result(0x8007000Eu);
#else
constexpr Result kNoInterface = Result(0x80000004u);
constexpr Result kInvalidArgument = Result(0x80000003u);
constexpr Result kNotImplemented = Result(0x80000001u);
constexpr Result kInternalError = Result(0x80000008u);
constexpr Result kOutOfMemory = Result(0x80000002u);
#endif
constexpr Result kResultOk = 0;
constexpr Result kResultTrue = kResultOk;
constexpr Result kResultFalse = 1;
constexpr Result kNotInitialized = Result(0x8000FFFFu);

struct FUnknown {
  virtual Result VST3_CALL queryInterface(const char* iid, void** object) = 0;
  virtual uint32_t VST3_CALL addRef() = 0;
  virtual uint32_t VST3_CALL release() = 0;
};
constexpr Uid kFUnknownIid = uidOf(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

enum SeekMode : int32_t { kSeekSet = 0, kSeekCurrent = 1, kSeekEnd = 2 };

struct IBStream : FUnknown {
  virtual Result VST3_CALL read(void* buffer, int32_t bytes, int32_t* bytesRead) = 0;
  virtual Result VST3_CALL write(void* buffer, int32_t bytes, int32_t* bytesWritten) = 0;
  virtual Result VST3_CALL seek(int64_t position, int32_t mode, int64_t* result) = 0;
  virtual Result VST3_CALL tell(int64_t* position) = 0;
};
constexpr Uid kIBStreamIid = uidOf(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);

struct IPluginBase : FUnknown {
  virtual Result VST3_CALL initialize(FUnknown* context) = 0;
  virtual Result VST3_CALL terminate() = 0;
};
constexpr Uid kIPluginBaseIid = uidOf(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

// The factory and its class records.
struct FactoryInfo {
  enum : int32_t { kNoFlags = 0, kClassesDiscardable = 1 << 0, kUnicode = 1 << 4 };
  char vendor[64];
  char url[256];
  char email[128];
  int32_t flags;
};
static_assert(sizeof(FactoryInfo) == 452, "hosts read the factory record at this size");

constexpr int32_t kManyInstances = 0x7FFFFFFF;

struct ClassInfo {
  char cid[16];
  int32_t cardinality;
  char category[32];
  char name[64];
};
static_assert(sizeof(ClassInfo) == 116, "hosts read the class record at this size");

struct ClassInfo2 {
  char cid[16];
  int32_t cardinality;
  char category[32];
  char name[64];
  uint32_t classFlags;
  char subCategories[128];
  char vendor[64];
  char version[64];
  char sdkVersion[64];
};
static_assert(sizeof(ClassInfo2) == 440, "hosts read the class record at this size");

struct ClassInfoW {
  char cid[16];
  int32_t cardinality;
  char category[32];
  Utf16 name[64];
  uint32_t classFlags;
  char subCategories[128];
  Utf16 vendor[64];
  Utf16 version[64];
  Utf16 sdkVersion[64];
};
static_assert(offsetof(ClassInfoW, name) == 52 && offsetof(ClassInfoW, classFlags) == 180 &&
                  offsetof(ClassInfoW, vendor) == 312 && sizeof(ClassInfoW) == 696,
              "hosts read the wide class record at these offsets");

struct IPluginFactory : FUnknown {
  virtual Result VST3_CALL getFactoryInfo(FactoryInfo* info) = 0;
  virtual int32_t VST3_CALL countClasses() = 0;
  virtual Result VST3_CALL getClassInfo(int32_t index, ClassInfo* info) = 0;
  virtual Result VST3_CALL createInstance(const char* cid, const char* iid, void** object) = 0;
};
constexpr Uid kIPluginFactoryIid = uidOf(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);

struct IPluginFactory2 : IPluginFactory {
  virtual Result VST3_CALL getClassInfo2(int32_t index, ClassInfo2* info) = 0;
};
constexpr Uid kIPluginFactory2Iid = uidOf(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

struct IPluginFactory3 : IPluginFactory2 {
  virtual Result VST3_CALL getClassInfoUnicode(int32_t index, ClassInfoW* info) = 0;
  virtual Result VST3_CALL setHostContext(FUnknown* context) = 0;
};
constexpr Uid kIPluginFactory3Iid = uidOf(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);

// The category of a class that processes audio, and the version text hosts are told the classes
// were written against.
constexpr char kAudioModuleClass[] = "Audio Module Class";
constexpr char kInterfaceVersion[] = "VST 3.7.14";

}  // namespace vst3
