// Takes the place of the error box while it lives and keeps what was shown.
#pragma once

#include <vector>

#include "framework/errors/ErrorBox.h"

class RecordingErrorBox : public qv::IErrorBox {
 public:
  RecordingErrorBox() : m_pPrevious(qv::SetErrorBox(this)) {}
  ~RecordingErrorBox() override { qv::SetErrorBox(m_pPrevious); }
  RecordingErrorBox(const RecordingErrorBox&) = delete;
  RecordingErrorBox& operator=(const RecordingErrorBox&) = delete;

  qv::BoxAnswer Show(const qv::ErrorBoxRequest& request) override {
    shown.push_back(request);
    return request.buttons == qv::BoxButtons::YesNo ? qv::BoxAnswer::No : qv::BoxAnswer::Ok;
  }

  std::vector<qv::ErrorBoxRequest> shown;

 private:
  qv::IErrorBox* m_pPrevious;
};
