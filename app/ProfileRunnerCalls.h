// What a command line asks of the profile runner beyond its documents:
// selecting a job, making a job for a folder, finding a group by name. The
// calls stand here until the runner answers them itself: selection is the
// profile document's selected job, and no job is made for a folder yet.
#pragma once

#include <string_view>

class CSlnDoAssocSync;
class CSlnDoProfileSync;
class CSyncGroupDoc;

namespace qv {

// Makes the job the profile's selected job; nothing without either.
void SelectJobInProfile(CSlnDoProfileSync* profile, CSlnDoAssocSync* job);
// A new job over the folder, selected; null when none was made.
CSlnDoAssocSync* AddNewJobByFolder(CSlnDoProfileSync* profile, std::string_view folder,
                                   bool onlineBackup);
// The profile's group of exactly that name; null when there is none.
CSyncGroupDoc* FindSyncGroupByName(CSlnDoProfileSync* profile, std::string_view name);

}  // namespace qv
