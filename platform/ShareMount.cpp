/*
 * Finds, mounts and unmounts a network share through GIO and gives back the local folder where it
 * can be reached. The asynchronous mount and unmount calls are made blocking: each runs on a main
 * context of its own until its callback stores the error and sets the done flag. GIO errors then
 * become HRESULTs. A mount that succeeds ends with the same lookup that finds an existing mount,
 * so both yield the folder in one way.
 */
#include "platform/ShareMount.h"

#include <gio/gio.h>

#include "platform/ErrorCodes.h"

namespace qv {
namespace {

constexpr Win32Code kWin32LogonFailure = 1326;
constexpr Win32Code kWin32BadNetPath = 53;

// Takes over the one reference it is built with and drops it at the end of the scope; null is
// allowed, as when a lookup finds no mount.
template <class T>
struct GObjectRef {
  T* object = nullptr;
  ~GObjectRef() {
    if (object) g_object_unref(object);
  }
};

// One asynchronous GIO call, waited for on a private main context.
struct PendingCall {
  GMainContext* context = g_main_context_new();
  bool done = false;
  GError* error = nullptr;
  ~PendingCall() {
    if (error) g_error_free(error);
    g_main_context_unref(context);
  }
  // One iteration may dispatch some other source of the context, so the loop goes on until the
  // callback sets done. TRUE makes it sleep while nothing is ready.
  void Wait() {
    while (!done) g_main_context_iteration(context, TRUE);
  }
};

HRESULT ResultOf(const GError* error) {
  if (!error) return S_OK;
  if (error->domain != G_IO_ERROR) return E_FAIL;
  switch (error->code) {
    case G_IO_ERROR_PERMISSION_DENIED:
    case G_IO_ERROR_FAILED_HANDLED:
      return HResultFromWin32(kWin32LogonFailure);
    case G_IO_ERROR_NOT_FOUND:
    case G_IO_ERROR_HOST_NOT_FOUND:
      return HResultFromWin32(kWin32BadNetPath);
    // Counts as success, so MountShare goes on to look up the folder of the existing mount.
    case G_IO_ERROR_ALREADY_MOUNTED:
      return S_OK;
    default:
      return E_FAIL;
  }
}

// The credentials are given once; asked again, the mount is refused.
struct Credentials {
  const std::string& login;
  const std::string& password;
  bool given = false;
};

void OnAskPassword(GMountOperation* operation, const char*, const char*, const char*,
                   GAskPasswordFlags, gpointer data) {
  auto* credentials = static_cast<Credentials*>(data);
  // A second question means the first answer was not accepted; repeating it could go on without
  // end. An empty login has nothing to offer, so it aborts at once.
  if (credentials->given || credentials->login.empty()) {
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
    return;
  }
  credentials->given = true;
  g_mount_operation_set_username(operation, credentials->login.c_str());
  g_mount_operation_set_password(operation, credentials->password.c_str());
  g_mount_operation_set_password_save(operation, G_PASSWORD_SAVE_NEVER);
  g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
}

// Runs one asynchronous call, which `start` begins with the pending call as
// its callback's data, until it finishes.
template <class Start>
HRESULT RunCall(Start&& start) {
  PendingCall call;
  // GIO delivers a callback to the context that was the thread's default when the call began, so
  // the push must come before start, or Wait would never see done.
  g_main_context_push_thread_default(call.context);
  start(&call);
  call.Wait();
  g_main_context_pop_thread_default(call.context);
  return ResultOf(call.error);
}

}  // namespace

HRESULT FindMountedShare(const std::string& address, std::string& folder) {
  GObjectRef<GFile> file{g_file_new_for_uri(address.c_str())};
  GObjectRef<GMount> mount{g_file_find_enclosing_mount(file.object, nullptr, nullptr)};
  if (!mount.object) return E_FAIL;
  gchar* path = g_file_get_path(file.object);
  // A mount without a local path cannot be used as a folder; the caller's string is left
  // unchanged.
  if (!path) return E_FAIL;
  folder = path;
  g_free(path);
  return S_OK;
}

HRESULT MountShare(const std::string& address, const std::string& login,
                   const std::string& password, std::string& folder) {
  GObjectRef<GFile> file{g_file_new_for_uri(address.c_str())};
  GObjectRef<GMountOperation> operation{g_mount_operation_new()};
  Credentials credentials{login, password};
  g_signal_connect(operation.object, "ask-password", G_CALLBACK(OnAskPassword), &credentials);
  const HRESULT hr = RunCall([&](PendingCall* call) {
    g_file_mount_enclosing_volume(
        file.object, G_MOUNT_MOUNT_NONE, operation.object, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* pending = static_cast<PendingCall*>(data);
          g_file_mount_enclosing_volume_finish(G_FILE(source), result, &pending->error);
          pending->done = true;
        },
        call);
  });
  return Failed(hr) ? hr : FindMountedShare(address, folder);
}

HRESULT UnmountShare(const std::string& address) {
  GObjectRef<GFile> file{g_file_new_for_uri(address.c_str())};
  GObjectRef<GMount> mount{g_file_find_enclosing_mount(file.object, nullptr, nullptr)};
  // Nothing mounted is already the wanted state.
  if (!mount.object) return S_OK;
  return RunCall([&](PendingCall* call) {
    g_mount_unmount_with_operation(
        mount.object, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* pending = static_cast<PendingCall*>(data);
          g_mount_unmount_with_operation_finish(G_MOUNT(source), result, &pending->error);
          pending->done = true;
        },
        call);
  });
}

}  // namespace qv
