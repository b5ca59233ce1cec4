// The file half of the storage server's client: on a logged-in session it
// lists folders, reads item information, downloads and uploads whole files in
// pieces, moves items and creates and deletes folders and files. Server paths
// are UTF-8 with "/" between names; local paths are POSIX paths.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "net/corvanel/CorvanelReaders.h"
#include "net/corvanel/CorvanelSession.h"

namespace qv {

CorvanelStatus CorvanelCreateFolder(CorvanelSession* session, std::string_view path);
CorvanelStatus CorvanelDeleteFolder(CorvanelSession* session, std::string_view path);
CorvanelStatus CorvanelDeleteFile(CorvanelSession* session, std::string_view path);
// One request of one path and its one reply's status.
CorvanelStatus CorvanelSendRequest(CorvanelSession* session, std::string_view path, uint16_t kind);

CorvanelStatus CorvanelGetItemInfo(CorvanelSession* session, std::string_view path,
                                   CorvanelItemInfo& info);
CorvanelStatus CorvanelMoveItem(CorvanelSession* session, std::string_view from,
                                std::string_view to);

// Every listed item in the server's order, across as many replies as the
// server sends; items of a reply with an error status are handed on too.
CorvanelStatus CorvanelListFolder(CorvanelSession* session, std::string_view path,
                                  const std::function<void(const CorvanelListItem&)>& onItem);

// Downloads into a temporary file beside `localPath`, which replaces it
// only once the file is whole.
CorvanelStatus CorvanelGetFile(CorvanelSession* session, std::string_view serverPath,
                               const std::string& localPath);
// Uploads the local file; the server stores it at its closing message.
CorvanelStatus CorvanelPutFile(CorvanelSession* session, const std::string& localPath,
                               std::string_view serverPath);

// A local path with each run of "/" made one.
std::string CorvanelLocalPath(std::string_view path);

}  // namespace qv
