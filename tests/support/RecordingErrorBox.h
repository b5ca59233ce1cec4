// Takes the place of the error box while it lives and keeps what was shown.
// It answers from `answers`, first to last, then declines (OK, No, Cancel).
#pragma once

#include <deque>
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
    if (answers.empty()) return qv::DeclinedAnswer(request.buttons);
    const qv::BoxAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::vector<qv::ErrorBoxRequest> shown;
  std::deque<qv::BoxAnswer> answers;

 private:
  qv::IErrorBox* m_pPrevious;
};
