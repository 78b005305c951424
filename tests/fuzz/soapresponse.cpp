// libFuzzer target: the SOAP client's response decoder, with a fixed
// description (a structure with a member of its own type, arrays, dates).
// The first byte picks the operation; the rest is the response body. Nothing
// may crash, run away on deep nesting or cyclic hrefs, or fail without a
// reason in the status.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "comm/DT_Sock_SOAPClient_Model.h"
#include "core/DT_Status.h"
#include "values/DT_Var.h"

namespace {
const char kWsdl[] = R"(<definitions xmlns="http://schemas.xmlsoap.org/wsdl/"
 xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:xsd="http://www.w3.org/2001/XMLSchema"
 xmlns:tns="urn:t" targetNamespace="urn:t">
 <types><xsd:schema targetNamespace="urn:t">
  <xsd:complexType name="Node"><xsd:sequence><xsd:element name="v" type="xsd:int"/>
   <xsd:element name="d" type="xsd:dateTime"/><xsd:element name="next" type="tns:Node"/>
   <xsd:element name="all" type="tns:List"/></xsd:sequence></xsd:complexType>
  <xsd:complexType name="List"><xsd:sequence><xsd:element name="item" type="tns:Node" maxOccurs="unbounded"/>
  </xsd:sequence></xsd:complexType>
 </xsd:schema></types>
 <message name="In"/><message name="NodeOut"><part name="r" type="tns:Node"/></message>
 <message name="ListOut"><part name="r" type="tns:List"/></message>
 <message name="BoolOut"><part name="r" type="xsd:boolean"/></message>
 <portType name="P"><operation name="N"><input message="tns:In"/><output message="tns:NodeOut"/></operation>
  <operation name="L"><input message="tns:In"/><output message="tns:ListOut"/></operation>
  <operation name="B"><input message="tns:In"/><output message="tns:BoolOut"/></operation>
  <operation name="E"><input message="tns:In"/></operation></portType>
 <binding name="Bi" type="tns:P"><soap:binding transport="http://schemas.xmlsoap.org/soap/http"/></binding>
 <service name="S"><port name="p" binding="tns:Bi"><soap:address location="http://127.0.0.1/"/></port></service>
</definitions>)";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SOAPModel* model = [] {
    auto* m = new SOAPModel();
    if (!m->Load(kWsdl, sizeof kWsdl - 1))
      abort();
    return m;
  }();
  if (size == 0)
    return 0;
  static const char16_t* const kMethods[] = {u"N", u"L", u"B", u"E"};
  const char16_t* method = kMethods[data[0] % 4];
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  Var result;
  Status::ClearError(true);
  const bool ok = model->DecodeResponse(u"S", method, 200, u"200", body, result);
  if (!ok && Status::IsOK())
    abort();
  Status::ClearError(true);
  return 0;
}
