// The "General Error: <file>:<line>:<place>" report of an internal failure.
#pragma once

void AddGeneralErrorAt(const char* file, int line, const char* place);

// `place` names the class and method, or the function, that failed.
#define QV_GENERAL_ERROR(place) AddGeneralErrorAt(__FILE__, __LINE__, place)
