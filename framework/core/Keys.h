// Keys the framework's own code uses everywhere. Keys are built at compile
// time; code compares against these constants instead of rebuilding them.
#pragma once

#include "framework/core/CID.h"

// A key is made from its quoted text, not from the constant's name. RegisterMemberDescriptor
// builds keys from member names at run time in the same way, so changing a text here breaks the
// match with a key built from the old spelling elsewhere.
inline constexpr CID M_Default("M_Default");
inline constexpr CID M_AddError("M_AddError");
// Both subscription methods get the same arguments from ChangeSubscription: the event under
// PR_Method and the subscriber under PR_CallbackFunc.
inline constexpr CID M_AddEventHandler("M_AddEventHandler");
inline constexpr CID M_RemoveEventHandler("M_RemoveEventHandler");
inline constexpr CID M_Iterate("M_Iterate");
inline constexpr CID M_SingleItemToString("M_SingleItemToString");

// The value under this key is itself a key: the event in a subscription, the method argument in
// InvokeIterate.
inline constexpr CID PR_Method("PR_Method");
inline constexpr CID PR_CallbackFunc("PR_CallbackFunc");
inline constexpr CID PR_Item("PR_Item");
// Carries the `options` argument of both InvokeSingleItemToString and InvokeIterate.
inline constexpr CID PR_StreamCharacteristics("PR_StreamCharacteristics");
inline constexpr CID PR_FlagLast("PR_FlagLast");
inline constexpr CID PR_String("PR_String");
inline constexpr CID PR_Map("PR_Map");

// Attribute keys pair with values in the list given to AddError. The value of EATTR_CODE is again
// a key, such as E_NO_THIS_FUNC, while EATTR_SEVERITY takes a number, 9000 for a call on a null
// object.
inline constexpr CID EATTR_CODE("EATTR_CODE");
inline constexpr CID EATTR_SEVERITY("EATTR_SEVERITY");
inline constexpr CID EATTR_CLASS_ID("EATTR_CLASS_ID");
inline constexpr CID EATTR_METHOD_ID("EATTR_METHOD_ID");
inline constexpr CID EATTR_SE_CODE("EATTR_SE_CODE");
inline constexpr CID EATTR_PLACE_CTX_STR("EATTR_PLACE_CTX_STR");
inline constexpr CID EATTR_HRESULT("EATTR_HRESULT");
inline constexpr CID EATTR_MSG_TXT("EATTR_MSG_TXT");
inline constexpr CID EATTR_MSG_DESC("EATTR_MSG_DESC");
inline constexpr CID EATTR_TIMESTAMP("EATTR_TIMESTAMP");
inline constexpr CID EATTR_AUTOMATIC_RETRY_TXT("EATTR_AUTOMATIC_RETRY_TXT");
inline constexpr CID EATTR_SYNC_ITEM_WARNING_ID("EATTR_SYNC_ITEM_WARNING_ID");
inline constexpr CID EATTR_CONFIG_KEY_ID("EATTR_CONFIG_KEY_ID");
inline constexpr CID EATTR_CPPFILE("EATTR_CPPFILE");
inline constexpr CID EATTR_CPPLINE("EATTR_CPPLINE");

// These E_ names are keys, not numeric HRESULT values like E_FAIL, so the two kinds cannot stand
// in for each other.
inline constexpr CID E_NO_THIS_FUNC("E_NO_THIS_FUNC");
inline constexpr CID E_UNHANDLED_EXCEPTION("E_UNHANDLED_EXCEPTION");
inline constexpr CID E_HRESULT("E_HRESULT");
inline constexpr CID E_GENERAL("E_GENERAL");
inline constexpr CID E_WRONG_FILE_FORMAT("E_WRONG_FILE_FORMAT");
inline constexpr CID E_CTX_FUNC("E_CTX_FUNC");

inline constexpr CID HW_TYPE_NULL("HW_TYPE_NULL");

// The generic methods every registered object answers.
inline constexpr CID M_ToString("M_ToString");
inline constexpr CID M_Copy("M_Copy");
inline constexpr CID M_SetAtKey("M_SetAtKey");
inline constexpr CID M_GetAtKey("M_GetAtKey");
inline constexpr CID M_RemoveKey("M_RemoveKey");
inline constexpr CID M_ToMapOfMembers("M_ToMapOfMembers");
inline constexpr CID M_ObjToString("M_ObjToString");

// Argument keys come directly before their values: Invoke2 with PR_Key and PR_Value as k1 and k2
// sends PR_Key, v1, PR_Value, v2, then the method.
inline constexpr CID PR_Key("PR_Key");
inline constexpr CID PR_Value("PR_Value");
inline constexpr CID PR_Sender("PR_Sender");
inline constexpr CID PR_StringBuf("PR_StringBuf");
inline constexpr CID PR_UseHexIfNotFound("PR_UseHexIfNotFound");

// Events.
inline constexpr CID M_ForceFireEvent("M_ForceFireEvent");
// An event is named by an M_ key, just as a method is; removing a handler takes the same event key
// as adding it.
inline constexpr CID M_OnBeforeDestruct("M_OnBeforeDestruct");
inline constexpr CID M_OnSetAtKey("M_OnSetAtKey");
inline constexpr CID M_OnRemoveKey("M_OnRemoveKey");
inline constexpr CID M_OnNewItem("M_OnNewItem");
inline constexpr CID M_OnRemoveItem("M_OnRemoveItem");

// Walks over containers and what their callbacks answer.
inline constexpr CID M_IterateKeys("M_IterateKeys");
inline constexpr CID M_AddAnythingToStringBuf("M_AddAnythingToStringBuf");
inline constexpr CID M_AddHead("M_AddHead");
inline constexpr CID M_AddTail("M_AddTail");
// An answer returned through Invoke counts for one call only, since Invoke clears the result list
// before each dispatch.
inline constexpr CID PR_FlagRemove("PR_FlagRemove");
inline constexpr CID PR_Replacement("PR_Replacement");
inline constexpr CID PR_InsertAfter("PR_InsertAfter");
inline constexpr CID PR_InsertBefore("PR_InsertBefore");
inline constexpr CID PR_FlagStop("PR_FlagStop");
inline constexpr CID PR_FlagReverse("PR_FlagReverse");
inline constexpr CID PR_Inset("PR_Inset");
inline constexpr CID PR_SingleIterRes("PR_SingleIterRes");

// Options of a text conversion.
inline constexpr CID MM_Completeness("MM_Completeness");
inline constexpr CID MM_IndentSize("MM_IndentSize");
inline constexpr CID MM_rnLineBreak("MM_rnLineBreak");
inline constexpr CID MM_ProcessedFuncs("MM_ProcessedFuncs");

// HW_TYPE_NULL shares this prefix but is declared further up, next to the error codes.
inline constexpr CID HW_TYPE_BYTEBUF("HW_TYPE_BYTEBUF");
inline constexpr CID HW_TYPE_INT("HW_TYPE_INT");
inline constexpr CID HW_TYPE_STRING("HW_TYPE_STRING");
inline constexpr CID HW_TYPE_UTF8_STRING("HW_TYPE_UTF8_STRING");
