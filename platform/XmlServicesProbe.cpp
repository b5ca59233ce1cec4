/*
 * Answers true only when libxml2 can make a push parser, a buffer and a text writer, tried in that
 * order.
 */
#include "platform/XmlServicesProbe.h"

#include <libxml/parser.h>
#include <libxml/xmlwriter.h>

namespace qv {

bool ProbeXmlServices() {
  xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr);
  if (!parser) return false;
  xmlFreeParserCtxt(parser);
  xmlBufferPtr buffer = xmlBufferCreate();
  if (!buffer) return false;
  xmlTextWriterPtr writer = xmlNewTextWriterMemory(buffer, 0);
  // The writer goes before the buffer, which it writes into but does not own.
  if (writer) xmlFreeTextWriter(writer);
  xmlBufferFree(buffer);
  return writer != nullptr;
}

}  // namespace qv
