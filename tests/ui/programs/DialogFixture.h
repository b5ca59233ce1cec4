// The page suites' dialog: a model of every kind of control, drawn by the
// shim in the fixture page, that says in its status line what it heard and
// ends on OK or Cancel.
#pragma once

#include <string>

#include "ui/PageDialog.h"
#include "ui/pages/PageSession.h"

// Shows the dialog over the window of the session and waits for its end;
// the answer names the end code and what the page said with the last action.
std::string RunFixtureDialog(CPageSession& session, const std::string& window);
