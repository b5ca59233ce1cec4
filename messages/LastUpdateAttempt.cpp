#include "messages/LastUpdateAttempt.h"

#include "settings/documents/SerializableClasses.h"

QV_REGISTER_CLASS(CLastUpdateAttempt)
// A plain record: it may be read from the configuration stores.
QV_REGISTER_SERIALIZABLE_CLASS(CLastUpdateAttempt)
