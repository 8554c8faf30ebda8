// A stand-in for the desktop's file chooser portal on the tests' private session bus: it takes
// the portal's name, answers OpenFile and SaveFile with a request handle as a real portal makes
// it, then sends that request's Response as its answer file says. It writes down what each call
// asked for, so that a test can check it.
//   fake_portal ANSWER RECORD
// ANSWER holds the response code on its first line and the URI to answer on its second (read anew
// for every call), and may hold a third URI that another client on the bus answers first, as a
// forger would; RECORD gets one "key=value" line for each detail of each call. "ready" on
// standard output tells that the name is taken.
#include <dbus/dbus.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

struct Call {
  std::string method, parent, title, token, folder, filterName, filterPattern;
  dbus_uint32_t filterKind = 99;
};

// Reads the chooser options the tests look at from the a{sv} at options.
void readOptions(DBusMessageIter* options, Call& call) {
  DBusMessageIter entries;
  dbus_message_iter_recurse(options, &entries);
  for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&entries)) {
    DBusMessageIter entry, value;
    dbus_message_iter_recurse(&entries, &entry);
    const char* key = nullptr;
    dbus_message_iter_get_basic(&entry, &key);
    dbus_message_iter_next(&entry);
    dbus_message_iter_recurse(&entry, &value);
    const std::string name = key;
    if (name == "handle_token" && dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_STRING) {
      const char* token = nullptr;
      dbus_message_iter_get_basic(&value, &token);
      call.token = token;
    } else if (name == "current_folder" &&
               dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_ARRAY) {
      DBusMessageIter bytes;
      dbus_message_iter_recurse(&value, &bytes);
      const char* data = nullptr;
      int count = 0;
      dbus_message_iter_get_fixed_array(&bytes, &data, &count);
      // The bytes end with a terminator; one missing shows as a visible mark.
      call.folder = count > 0 && data[count - 1] == 0 ? std::string(data, count - 1)
                                                      : std::string(data, count) + "<no end>";
    } else if (name == "filters" && dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_ARRAY) {
      DBusMessageIter filters, filter, patterns, pattern;
      dbus_message_iter_recurse(&value, &filters);
      if (dbus_message_iter_get_arg_type(&filters) != DBUS_TYPE_STRUCT) continue;
      dbus_message_iter_recurse(&filters, &filter);
      const char* text = nullptr;
      dbus_message_iter_get_basic(&filter, &text);
      call.filterName = text;
      dbus_message_iter_next(&filter);
      dbus_message_iter_recurse(&filter, &patterns);
      if (dbus_message_iter_get_arg_type(&patterns) != DBUS_TYPE_STRUCT) continue;
      dbus_message_iter_recurse(&patterns, &pattern);
      dbus_message_iter_get_basic(&pattern, &call.filterKind);
      dbus_message_iter_next(&pattern);
      dbus_message_iter_get_basic(&pattern, &text);
      call.filterPattern = text;
    }
  }
}

// The handle a portal gives a call: the caller's unique name without its ':' and with '_' for
// each '.', then the caller's token.
std::string handleOf(const char* sender, const std::string& token) {
  std::string name = sender + 1;
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  return "/org/freedesktop/portal/desktop/request/" + name + "/" + token;
}

DBusMessage* responseOf(const char* handlePath, dbus_uint32_t code, const std::string& uri) {
  DBusMessage* response =
      dbus_message_new_signal(handlePath, "org.freedesktop.portal.Request", "Response");
  DBusMessageIter out, results, entry, variant, uris;
  dbus_message_iter_init_append(response, &out);
  dbus_message_iter_append_basic(&out, DBUS_TYPE_UINT32, &code);
  dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "{sv}", &results);
  if (!uri.empty()) {
    const char* key = "uris";
    const char* value = uri.c_str();
    dbus_message_iter_open_container(&results, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
    dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &uris);
    dbus_message_iter_append_basic(&uris, DBUS_TYPE_STRING, &value);
    dbus_message_iter_close_container(&variant, &uris);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&results, &entry);
  }
  dbus_message_iter_close_container(&out, &results);
  return response;
}

// A Response for the caller's request from a client that is not the portal, sent straight to the
// caller; a round trip to the bus after it makes sure it is delivered before the real one.
void forge(const char* caller, const char* handlePath, const std::string& uri) {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* forger = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  if (forger == nullptr) return;
  dbus_connection_set_exit_on_disconnect(forger, false);
  DBusMessage* response = responseOf(handlePath, 0, uri);
  dbus_message_set_destination(response, caller);
  dbus_connection_send(forger, response, nullptr);
  dbus_message_unref(response);
  DBusMessage* ping = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "GetId");
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(forger, ping, -1, &error);
  if (reply != nullptr) dbus_message_unref(reply);
  dbus_message_unref(ping);
  dbus_error_free(&error);
  dbus_connection_close(forger);
  dbus_connection_unref(forger);
}

void answer(DBusConnection* bus, DBusMessage* message, const char* answerFile,
            const char* recordFile) {
  Call call;
  call.method = dbus_message_get_member(message);
  DBusMessageIter arguments;
  dbus_message_iter_init(message, &arguments);
  const char* text = nullptr;
  dbus_message_iter_get_basic(&arguments, &text);
  call.parent = text;
  dbus_message_iter_next(&arguments);
  dbus_message_iter_get_basic(&arguments, &text);
  call.title = text;
  dbus_message_iter_next(&arguments);
  readOptions(&arguments, call);
  {
    std::ofstream record(recordFile, std::ios::app);
    record << "method=" << call.method << "\ntitle=" << call.title << "\nparent=" << call.parent
           << "\ntoken=" << (call.token.empty() ? "none" : "given") << "\nfolder=" << call.folder
           << "\nfilter=" << call.filterName << "|" << call.filterKind << "|" << call.filterPattern
           << "\n";
  }

  const std::string handle = handleOf(dbus_message_get_sender(message), call.token);
  const char* handlePath = handle.c_str();
  DBusMessage* reply = dbus_message_new_method_return(message);
  dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &handlePath, DBUS_TYPE_INVALID);
  dbus_connection_send(bus, reply, nullptr);
  dbus_message_unref(reply);

  std::ifstream in(answerFile);
  dbus_uint32_t code = 2;
  std::string uri, forged;
  in >> code;
  std::getline(in >> std::ws, uri);
  std::getline(in >> std::ws, forged);
  if (!forged.empty()) forge(dbus_message_get_sender(message), handlePath, forged);
  // Sent to whoever listens, as a portal does, right after the reply: only a caller that
  // subscribed before its call is sure to hear it.
  DBusMessage* response = responseOf(handlePath, code, uri);
  dbus_connection_send(bus, response, nullptr);
  dbus_message_unref(response);
  dbus_connection_flush(bus);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fake_portal ANSWER RECORD\n");
    return 2;
  }
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "fake_portal: %s\n", error.message);
    return 1;
  }
  if (dbus_bus_request_name(bus, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                            &error) != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    std::fprintf(stderr, "fake_portal: the portal's name is taken\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  // Ends with the bus (libdbus exits on the disconnection) or the test's signal.
  while (dbus_connection_read_write(bus, -1)) {
    while (DBusMessage* message = dbus_connection_pop_message(bus)) {
      if (dbus_message_is_method_call(message, "org.freedesktop.portal.FileChooser", "OpenFile") ||
          dbus_message_is_method_call(message, "org.freedesktop.portal.FileChooser", "SaveFile")) {
        answer(bus, message, argv[1], argv[2]);
      }
      dbus_message_unref(message);
    }
  }
  return 0;
}
