/*
 * Passes a one-byte message between processes over a local socket. The sender connects, sends its
 * byte and blocks for the answer; on the other side the message loop signals the listener, and the
 * window accepts one connection, runs the handler and answers.
 */
#include "app/InstanceWindow.h"

#include "framework/threads/MessageLoop.h"

QV_REGISTER_METHOD(CInstanceWindow, OnWin32ObjectSignaled)

namespace {

constexpr uint8_t kHandled = 1;
constexpr uint8_t kNotTaken = 2;

}  // namespace

CInstanceWindow::~CInstanceWindow() { Close(); }

bool CInstanceWindow::Open(const std::string& socketPath, MessageHandler handler) {
  Close();
  if (m_Listener.Listen(socketPath) != qv::S_OK) return false;
  if (!RegisterWin32Object(m_Listener, this)) {
    m_Listener.Close();
    return false;
  }
  m_Handler = std::move(handler);
  return true;
}

void CInstanceWindow::Close() {
  if (!IsOpen()) return;
  // Leaves the wait set while the listener is still open, the reverse of the order in Open.
  UnregisterWin32Object(m_Listener);
  m_Listener.Close();
  m_Handler = nullptr;
}

void CInstanceWindow::MOnWin32ObjectSignaled(DaValueList&, DaValueList&) {
  qv::LocalConnection sender;
  if (!m_Listener.Accept(sender)) return;
  uint8_t wParam = 0;
  if (!sender.Receive(wParam, kReceiveTimeout)) return;
  // Kept: the handler may close the window.
  const MessageHandler handler = m_Handler;
  // Without a handler the message counts as taken.
  const bool taken = !handler || handler(wParam);
  sender.Send(taken ? kHandled : kNotTaken);
}

bool SendInstanceMessage(const std::string& socketPath, uint8_t wParam) {
  qv::LocalConnection window;
  uint8_t answer = 0;
  // The chain stops at the first step that fails, and an answer of kNotTaken gives false as well.
  return window.Connect(socketPath) == qv::S_OK && window.Send(wParam) &&
         window.Receive(answer, CInstanceWindow::kSendTimeout) && answer == kHandled;
}
