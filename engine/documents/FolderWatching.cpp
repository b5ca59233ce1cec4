/*
 * Holds the installed watcher as a plain pointer without owning it, so its installer must keep it
 * alive.
 */
#include "engine/documents/FolderWatching.h"

namespace qv {
namespace {

IFolderWatching* g_watching = nullptr;

}  // namespace

IFolderWatching* SetFolderWatching(IFolderWatching* watching) {
  IFolderWatching* previous = g_watching;
  g_watching = watching;
  return previous;
}

IFolderWatching* FolderWatching() { return g_watching; }

}  // namespace qv
