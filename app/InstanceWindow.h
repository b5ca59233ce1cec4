// The first instance's window for message 0x8002: a local socket served from
// the message loop's wait set. A sender connects, sends the message's wParam
// as one byte and waits, for a bounded time, for the one byte the window
// sends back once it has handled the message.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "framework/core/StdFunc.h"
#include "platform/LocalSocket.h"

class CInstanceWindow : public CStdFunc {
  QV_DECLARE_CLASS(CInstanceWindow, CStdFunc)
 public:
  // True when the message's lines were taken; false leaves them to their senders.
  using MessageHandler = std::function<bool(uint64_t wParam)>;

  // How long a sender waits for the message to be handled.
  static constexpr std::chrono::seconds kSendTimeout{60};
  // How long the window waits for a connected sender's byte.
  static constexpr std::chrono::seconds kReceiveTimeout{5};

  ~CInstanceWindow() override;

  // Listens at the path and joins the wait set; false when either fails.
  bool Open(const std::string& socketPath, MessageHandler handler);
  void Close();
  bool IsOpen() const { return m_Listener.IsListening(); }

  // A sender is waiting: its message is handled and answered.
  void MOnWin32ObjectSignaled(DaValueList& in, DaValueList& out);

 private:
  qv::LocalListener m_Listener;
  MessageHandler m_Handler;
};

// Sends the message to the window listening at the path and waits until it
// was handled; false when the window cannot be reached, does not answer or
// took no lines (its application ends).
bool SendInstanceMessage(const std::string& socketPath, uint8_t wParam);
