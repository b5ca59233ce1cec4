/*
 * Checks a password and the state of its account with PAM and reduces the outcome to four failure
 * codes or 0. VerifyPamLogon hands the password to PAM through Converse, which PAM calls back
 * during the check, and CodeOf translates the last result. No session is opened and no credentials
 * are set.
 */
#include "service/PamLogon.h"

#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>

#include "platform/Text.h"

namespace qv {
namespace {

// Answers every question that hides its answer with the password, and
// nothing else: a stack that wants more cannot be satisfied here.
int Converse(int count, const pam_message** messages, pam_response** responses, void* data) {
  // PAM releases the answers with free, so they come from calloc and strdup. The zeroed array
  // leaves resp null for each message that gets no answer.
  auto* answers = static_cast<pam_response*>(calloc(static_cast<size_t>(count), sizeof(pam_response)));
  if (!answers) return PAM_BUF_ERR;
  const auto* password = static_cast<const std::string*>(data);
  for (int i = 0; i < count; ++i) {
    if (messages[i]->msg_style != PAM_PROMPT_ECHO_OFF) continue;
    answers[i].resp = strdup(password->c_str());
    if (!answers[i].resp) {
      // On failure PAM receives no array, so the copies made so far are wiped and freed here.
      for (int j = 0; j < i; ++j) {
        if (!answers[j].resp) continue;
        explicit_bzero(answers[j].resp, strlen(answers[j].resp));
        free(answers[j].resp);
      }
      free(answers);
      return PAM_BUF_ERR;
    }
  }
  *responses = answers;
  return PAM_SUCCESS;
}

// A wrong password and an unknown user give the same code. Results not listed, such as
// PAM_PERM_DENIED, become kLogonOther.
uint32_t CodeOf(int result) {
  switch (result) {
    case PAM_SUCCESS:
      return 0;
    case PAM_AUTH_ERR:
    case PAM_USER_UNKNOWN:
    case PAM_MAXTRIES:
    case PAM_CRED_INSUFFICIENT:
      return kLogonFailure;
    case PAM_ACCT_EXPIRED:
    case PAM_CRED_EXPIRED:
      return kPasswordExpired;
    case PAM_NEW_AUTHTOK_REQD:
    case PAM_AUTHTOK_EXPIRED:
      return kPasswordMustChange;
    default:
      return kLogonOther;
  }
}

}  // namespace

uint32_t VerifyPamLogon(const std::string& user, const std::u16string& password) {
  std::string secret = Utf16ToUtf8(password);
  // Holds a pointer to secret, which must therefore stay alive and unwiped until pam_end.
  const pam_conv conversation{Converse, &secret};
  pam_handle_t* handle = nullptr;
  int result = pam_start(kPamService, user.c_str(), &conversation, &handle);
  if (result == PAM_SUCCESS) result = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  // Expired accounts and passwords due for a change show up here, after the password itself has
  // passed.
  if (result == PAM_SUCCESS) result = pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  if (handle) pam_end(handle, result);
  explicit_bzero(secret.data(), secret.size());
  return CodeOf(result);
}

}  // namespace qv
