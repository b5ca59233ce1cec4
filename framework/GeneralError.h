// "General Error: <file>:<line>:<class>::<method>" reports of internal failures.
#pragma once

void ReportGeneralError(const char* file, int line, const char* place);

#define QV_GENERAL_ERROR(place) ReportGeneralError(__FILE__, __LINE__, place)
