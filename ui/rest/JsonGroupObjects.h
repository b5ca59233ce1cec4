// The JSON objects of job groups, with the optional members a request's
// "fields" selects.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/core/DaValue.h"

class CSyncGroupDoc;

namespace qv {

struct JsonGroupFields {
  bool collapsed = false;
  bool status = false;
  bool jobIDs = false;
};

// The words of a field list, split at blanks and commas.
std::vector<std::string> SplitFieldList(std::string_view text);
// Each flag is set by its exact word; other words are ignored.
JsonGroupFields ParseGroupFields(std::string_view text);

// {"groupID":..} and, in this order and as selected, "collapsed", "status"
// and "jobIDs".
void AppendJobGroupJson(std::string& list, const JsonGroupFields& fields, CSyncGroupDoc& group);
// Every group of the list, in its order.
void JobGroupListToJson(CFunc* groups, const JsonGroupFields& fields, std::string& list);
// The quoted identifier; a value that is no identifier leaves the list alone.
void AppendJobIdJson(std::string& list, const DaValue& value);

}  // namespace qv
