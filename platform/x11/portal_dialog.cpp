// The desktop's file chooser portal (org.freedesktop.portal.FileChooser) over the session bus, for
// desktops without zenity or kdialog. Every step is a message sent without waiting and an answer
// read on a later poll, so the host's idle never blocks; the dialog itself is the desktop's.
// libdbus is loaded when first needed, so that the plug-in loads where it is not installed.
#include <dbus/dbus.h>
#include <dlfcn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/x11/file_dialog.h"
#include "platform/x11/xdnd.h"

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalObject = "/org/freedesktop/portal/desktop";
constexpr const char* kChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kRequestPrefix = "/org/freedesktop/portal/desktop/request/";
constexpr const char* kResponseRule =
    "type='signal',sender='org.freedesktop.portal.Desktop',"
    "interface='org.freedesktop.portal.Request',member='Response'";
// The Response signal's code for a choice the user made; 1 is a cancel, 2 another end.
constexpr dbus_uint32_t kResponseSuccess = 0;
// A filter entry's kind: a glob pattern (1 would be a MIME type).
constexpr dbus_uint32_t kGlobPattern = 0;

constexpr const char* kNoChooser =
    "Kestrune: no file chooser found: install zenity or kdialog, or a desktop portal\n";

void tellNoChooser() {
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) std::fputs(kNoChooser, stderr);
}

// The libdbus calls used here, named once: each becomes a member of the table below.
// clang-format off
#define KESTRUNE_DBUS_CALLS(call) \
  call(dbus_error_init) \
  call(dbus_error_free) \
  call(dbus_connection_set_change_sigpipe) \
  call(dbus_connection_open_private) \
  call(dbus_connection_close) \
  call(dbus_connection_unref) \
  call(dbus_connection_send) \
  call(dbus_connection_read_write) \
  call(dbus_connection_pop_message) \
  call(dbus_connection_get_is_connected) \
  call(dbus_message_new_method_call) \
  call(dbus_message_unref) \
  call(dbus_message_get_type) \
  call(dbus_message_get_reply_serial) \
  call(dbus_message_is_signal) \
  call(dbus_message_get_path) \
  call(dbus_message_get_sender) \
  call(dbus_message_iter_init) \
  call(dbus_message_iter_init_append) \
  call(dbus_message_iter_append_basic) \
  call(dbus_message_iter_append_fixed_array) \
  call(dbus_message_iter_open_container) \
  call(dbus_message_iter_close_container) \
  call(dbus_message_iter_get_arg_type) \
  call(dbus_message_iter_get_basic) \
  call(dbus_message_iter_next) \
  call(dbus_message_iter_recurse)
// clang-format on

struct Dbus {
#define KESTRUNE_DBUS_MEMBER(name) decltype(&::name) name = nullptr;
  KESTRUNE_DBUS_CALLS(KESTRUNE_DBUS_MEMBER)
#undef KESTRUNE_DBUS_MEMBER
};

// The table, or null when libdbus cannot be loaded. The library stays loaded for the rest of the
// process: it keeps state of its own that unloading would leave dangling.
const Dbus* dbus() {
  static const Dbus* const loaded = []() -> const Dbus* {
    void* library = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static Dbus table;
    bool complete = true;
#define KESTRUNE_DBUS_RESOLVE(name)                                        \
  table.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
  complete = complete && table.name != nullptr;
    KESTRUNE_DBUS_CALLS(KESTRUNE_DBUS_RESOLVE)
#undef KESTRUNE_DBUS_RESOLVE
    return complete ? &table : nullptr;
  }();
  return loaded;
}

// The session bus's address. Without one in the environment, the socket where a desktop session
// keeps its bus; libdbus would otherwise autolaunch a new bus, a daemon the host did not ask for.
std::string sessionBusAddress() {
  const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (given != nullptr && given[0] != 0) {
    return std::strstr(given, "autolaunch:") != nullptr ? std::string() : std::string(given);
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] == 0) return {};
  const std::string socket = std::string(runtime) + "/bus";
  struct stat status {};
  if (stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return {};
  return "unix:path=" + socket;
}

// A request's object path element: unique per call, and hard to guess for another client.
std::string requestToken() {
  static std::atomic<unsigned> calls{0};
  unsigned random = 0;
  if (getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) random = 0;
  return "kestrune" + std::to_string(calls.fetch_add(1)) + "_" + std::to_string(random);
}

// Builds the a{sv} options of a chooser call.
class Options {
 public:
  Options(const Dbus& bus, DBusMessageIter* arguments) : bus(bus) {
    bus.dbus_message_iter_open_container(arguments, DBUS_TYPE_ARRAY, "{sv}", &dictionary);
  }
  void close(DBusMessageIter* arguments) {
    bus.dbus_message_iter_close_container(arguments, &dictionary);
  }

  void text(const char* key, const char* value) {
    DBusMessageIter entry, variant;
    open(key, "s", &entry, &variant);
    bus.dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &value);
    shut(&entry, &variant);
  }
  // A folder goes as bytes with their terminator: a file name need not be valid text.
  void bytes(const char* key, const char* value) {
    DBusMessageIter entry, variant, array;
    open(key, "ay", &entry, &variant);
    bus.dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "y", &array);
    const int count = static_cast<int>(std::strlen(value) + 1);
    bus.dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_BYTE, &value, count);
    bus.dbus_message_iter_close_container(&variant, &array);
    shut(&entry, &variant);
  }
  // One filter of one glob pattern: [(name, [(0, pattern)])].
  void filter(const char* key, const char* name, const char* pattern) {
    DBusMessageIter entry, variant, filters, one, patterns, item;
    open(key, "a(sa(us))", &entry, &variant);
    bus.dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "(sa(us))", &filters);
    bus.dbus_message_iter_open_container(&filters, DBUS_TYPE_STRUCT, nullptr, &one);
    bus.dbus_message_iter_append_basic(&one, DBUS_TYPE_STRING, &name);
    bus.dbus_message_iter_open_container(&one, DBUS_TYPE_ARRAY, "(us)", &patterns);
    bus.dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &item);
    bus.dbus_message_iter_append_basic(&item, DBUS_TYPE_UINT32, &kGlobPattern);
    bus.dbus_message_iter_append_basic(&item, DBUS_TYPE_STRING, &pattern);
    bus.dbus_message_iter_close_container(&patterns, &item);
    bus.dbus_message_iter_close_container(&one, &patterns);
    bus.dbus_message_iter_close_container(&filters, &one);
    bus.dbus_message_iter_close_container(&variant, &filters);
    shut(&entry, &variant);
  }

 private:
  void open(const char* key, const char* signature, DBusMessageIter* entry,
            DBusMessageIter* variant) {
    bus.dbus_message_iter_open_container(&dictionary, DBUS_TYPE_DICT_ENTRY, nullptr, entry);
    bus.dbus_message_iter_append_basic(entry, DBUS_TYPE_STRING, &key);
    bus.dbus_message_iter_open_container(entry, DBUS_TYPE_VARIANT, signature, variant);
  }
  void shut(DBusMessageIter* entry, DBusMessageIter* variant) {
    bus.dbus_message_iter_close_container(entry, variant);
    bus.dbus_message_iter_close_container(&dictionary, entry);
  }

  const Dbus& bus;
  DBusMessageIter dictionary;
};

class PortalDialog final : public FileDialog {
 public:
  PortalDialog(const Dbus& bus, DBusConnection* connection, bool save, const char* defaultExtension)
      : bus(bus), connection(connection), save(save) {
    std::strncpy(this->defaultExtension, defaultExtension ? defaultExtension : "",
                 sizeof this->defaultExtension - 1);
  }

  ~PortalDialog() override {
    // Closing the request takes the desktop's dialog away with ours, rather than leaving it to
    // the portal to notice that we left the bus.
    if (state == Running && !requestPath.empty()) {
      DBusMessage* close = bus.dbus_message_new_method_call(kPortalService, requestPath.c_str(),
                                                            kRequestInterface, "Close");
      if (close != nullptr) {
        bus.dbus_connection_send(connection, close, nullptr);
        bus.dbus_message_unref(close);
        bus.dbus_connection_read_write(connection, 0);
      }
    }
    bus.dbus_connection_close(connection);
    bus.dbus_connection_unref(connection);
  }

  // Sends the whole conversation at once: the bus takes a client's messages in order, so the
  // subscription is in place before the portal can answer the call. Hello, which the bus wants
  // first, is sent here like the rest: dbus_bus_register would wait for its answer.
  bool begin(FileDialog::Kind kind, const char* title, const char* filterName, const char* pattern,
             const char* startFolder) {
    token = requestToken();
    DBusMessage* hello = bus.dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                          DBUS_INTERFACE_DBUS, "Hello");
    DBusMessage* match = bus.dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                          DBUS_INTERFACE_DBUS, "AddMatch");
    DBusMessage* call = bus.dbus_message_new_method_call(
        kPortalService, kPortalObject, kChooserInterface, kind == Save ? "SaveFile" : "OpenFile");
    bool sent = hello != nullptr && match != nullptr && call != nullptr;
    if (sent) {
      DBusMessageIter arguments;
      bus.dbus_message_iter_init_append(match, &arguments);
      bus.dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &kResponseRule);

      // No parent window: the dialog is given none, as the dialog programs are not.
      const char* parent = "";
      const char* shownTitle = title != nullptr ? title : "";
      bus.dbus_message_iter_init_append(call, &arguments);
      bus.dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &parent);
      bus.dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &shownTitle);
      Options options(bus, &arguments);
      options.text("handle_token", token.c_str());
      if (filterName != nullptr && pattern != nullptr) {
        options.filter("filters", filterName, pattern);
      }
      if (startFolder != nullptr && startFolder[0] != 0) {
        options.bytes("current_folder", startFolder);
      }
      options.close(&arguments);

      sent = bus.dbus_connection_send(connection, hello, &helloSerial) &&
             bus.dbus_connection_send(connection, match, nullptr) &&
             bus.dbus_connection_send(connection, call, &callSerial);
    }
    for (DBusMessage* message : {hello, match, call}) {
      if (message != nullptr) bus.dbus_message_unref(message);
    }
    if (sent) bus.dbus_connection_read_write(connection, 0);
    return sent;
  }

  State poll() override {
    if (state != Running) return state;
    bus.dbus_connection_read_write(connection, 0);
    while (state == Running) {
      DBusMessage* message = bus.dbus_connection_pop_message(connection);
      if (message == nullptr) break;
      take(message);
      bus.dbus_message_unref(message);
    }
    if (state == Running && !bus.dbus_connection_get_is_connected(connection)) {
      end(Cancelled);
    }
    return state;
  }

  const char* path() const override { return chosen; }

 private:
  void take(DBusMessage* message) {
    const int type = bus.dbus_message_get_type(message);
    const dbus_uint32_t replyTo = bus.dbus_message_get_reply_serial(message);
    if (type == DBUS_MESSAGE_TYPE_ERROR && (replyTo == helloSerial || replyTo == callSerial)) {
      end(Cancelled);
    } else if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN && replyTo == helloSerial) {
      // The path the portal makes of our unique name and the token: ":1.42" is "1_42".
      std::string sender = firstText(message, DBUS_TYPE_STRING);
      if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
      for (char& c : sender) {
        if (c == '.') c = '_';
      }
      requestPath = kRequestPrefix + sender + "/" + token;
    } else if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN && replyTo == callSerial) {
      // A portal older than the token convention names the request its own way.
      answered = true;
      const std::string handle = firstText(message, DBUS_TYPE_OBJECT_PATH);
      if (!handle.empty()) requestPath = handle;
      // The bus names the sender of a reply; any client may send us a signal of that shape, so
      // only the portal that answered the call is heard.
      const char* portal = bus.dbus_message_get_sender(message);
      if (portal != nullptr) portalName = portal;
    } else if (bus.dbus_message_is_signal(message, kRequestInterface, "Response")) {
      const char* from = bus.dbus_message_get_path(message);
      const char* sender = bus.dbus_message_get_sender(message);
      if (from != nullptr && !requestPath.empty() && requestPath == from && sender != nullptr &&
          !portalName.empty() && portalName == sender) {
        respond(message);
      }
    }
  }

  // Response(u code, a{sv} results): the first of the results' "uris".
  void respond(DBusMessage* message) {
    answered = true;
    DBusMessageIter arguments;
    dbus_uint32_t code = 0;
    if (!bus.dbus_message_iter_init(message, &arguments) ||
        bus.dbus_message_iter_get_arg_type(&arguments) != DBUS_TYPE_UINT32) {
      end(Cancelled);
      return;
    }
    bus.dbus_message_iter_get_basic(&arguments, &code);
    std::string uri;
    if (bus.dbus_message_iter_next(&arguments) &&
        bus.dbus_message_iter_get_arg_type(&arguments) == DBUS_TYPE_ARRAY) {
      DBusMessageIter entries;
      bus.dbus_message_iter_recurse(&arguments, &entries);
      for (; bus.dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
           bus.dbus_message_iter_next(&entries)) {
        DBusMessageIter entry, value, uris;
        bus.dbus_message_iter_recurse(&entries, &entry);
        const char* key = nullptr;
        if (bus.dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
        bus.dbus_message_iter_get_basic(&entry, &key);
        if (std::strcmp(key, "uris") != 0 || !bus.dbus_message_iter_next(&entry)) continue;
        bus.dbus_message_iter_recurse(&entry, &value);
        if (bus.dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_ARRAY) continue;
        bus.dbus_message_iter_recurse(&value, &uris);
        if (bus.dbus_message_iter_get_arg_type(&uris) != DBUS_TYPE_STRING) continue;
        const char* first = nullptr;
        bus.dbus_message_iter_get_basic(&uris, &first);
        uri = first;
      }
    }
    end(code == kResponseSuccess && choose(uri) ? Chosen : Cancelled);
  }

  // Only a local file will do: the commands open the path with the C library. One byte more than
  // a path may have, so that a path too long shows as such rather than arriving cut.
  bool choose(const std::string& uri) {
    if (uri.find_first_of("\r\n") != std::string::npos) return false;
    char decoded[kPathBytes + 1];
    if (!firstFileOfUriList(uri.c_str(), uri.size(), decoded, sizeof decoded)) return false;
    const size_t length = std::strlen(decoded);
    return length > 0 && completeChosenPath(decoded, length, save, defaultExtension, chosen);
  }

  std::string firstText(DBusMessage* message, int type) {
    DBusMessageIter arguments;
    const char* text = nullptr;
    if (!bus.dbus_message_iter_init(message, &arguments) ||
        bus.dbus_message_iter_get_arg_type(&arguments) != type) {
      return {};
    }
    bus.dbus_message_iter_get_basic(&arguments, &text);
    return text != nullptr ? text : "";
  }

  // A bus that never took the call, or a portal that refused it, is no chooser at all; once the
  // portal has the request, an end without a choice is the user's or the desktop's.
  void end(State ending) {
    if (ending == Cancelled && !answered) tellNoChooser();
    state = ending;
  }

  const Dbus& bus;
  DBusConnection* connection;
  bool save;
  char defaultExtension[16] = {};
  State state = Running;
  std::string token;
  std::string requestPath;
  std::string portalName;  // the unique name of the portal that answered the call
  dbus_uint32_t helloSerial = 0;
  dbus_uint32_t callSerial = 0;
  bool answered = false;
  char chosen[kPathBytes] = {};
};

}  // namespace

std::unique_ptr<FileDialog> startPortalDialog(FileDialog::Kind kind, const char* title,
                                              const char* filterName, const char* pattern,
                                              const char* defaultExtension,
                                              const char* startFolder) {
  const Dbus* bus = dbus();
  const std::string address = sessionBusAddress();
  if (bus == nullptr || address.empty()) {
    tellNoChooser();
    return nullptr;
  }
  // libdbus would otherwise ignore SIGPIPE for the whole host; it sends without raising it.
  bus->dbus_connection_set_change_sigpipe(false);
  DBusError error;
  bus->dbus_error_init(&error);
  DBusConnection* connection = bus->dbus_connection_open_private(address.c_str(), &error);
  bus->dbus_error_free(&error);
  if (connection == nullptr) {
    tellNoChooser();
    return nullptr;
  }
  auto dialog =
      std::make_unique<PortalDialog>(*bus, connection, kind == FileDialog::Save, defaultExtension);
  if (!dialog->begin(kind, title, filterName, pattern, startFolder)) {
    tellNoChooser();
    return nullptr;
  }
  return dialog;
}
