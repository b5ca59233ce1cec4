#include "framework/errors/ErrorInfoTexts.h"

#include <atomic>

#include "platform/ComPtr.h"

namespace qv {
namespace {

std::atomic<ErrorInfoReader> g_reader{nullptr};

void ReadDescription(IErrorInfo* info, std::string&, std::string& message) {
  Bstr description;
  if (Succeeded(info->GetDescription(&description)) && description) message = *description;
}

}  // namespace

void SetErrorInfoReader(ErrorInfoReader reader) { g_reader = reader; }

void TakeThreadErrorTexts(std::string& label, std::string& message) {
  label.clear();
  message.clear();
  IErrorInfo* taken = nullptr;
  if (GetErrorInfo(&taken) != S_OK) return;
  const ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Adopt(taken);
  const ErrorInfoReader reader = g_reader.load();
  (reader ? reader : ReadDescription)(info.Get(), label, message);
}

}  // namespace qv
