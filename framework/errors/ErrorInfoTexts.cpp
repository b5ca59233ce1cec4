/*
 * Takes the error info off the thread and turns it into a label and a message, through the
 * installed reader or else through ReadDescription, which fills the message only.
 */
#include "framework/errors/ErrorInfoTexts.h"

#include <atomic>


namespace qv {
namespace {

std::atomic<ErrorInfoReader> g_reader{nullptr};

void ReadDescription(IErrorInfo* info, std::string&, std::string& message) {
  Bstr description;
  if (Succeeded(info->GetDescription(&description)) && description) message = *description;
}

}  // namespace

ErrorInfoReader SetErrorInfoReader(ErrorInfoReader reader) { return g_reader.exchange(reader); }

ComPtr<IErrorInfo> TakeThreadErrorInfo() {
  IErrorInfo* taken = nullptr;
  // S_FALSE, the answer for no error info, is a success code too, hence the comparison with S_OK.
  if (GetErrorInfo(&taken) != S_OK) return {};
  return ComPtr<IErrorInfo>::Adopt(taken);
}

void ReadErrorInfoTexts(IErrorInfo* info, std::string& label, std::string& message) {
  label.clear();
  message.clear();
  if (!info) return;
  const ErrorInfoReader reader = g_reader.load();
  (reader ? reader : ReadDescription)(info, label, message);
}

}  // namespace qv
