// Decoding a SOAP response of 1,000 structures into script values, against
// parsing the same text into an XML document alone, in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "comm/DT_Sock_SOAPClient_Model.h"
#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "values/DT_Var.h"

namespace {

// Both benchmarks read the one body that ResponseText builds, so their times differ by the work
// done and not by the input. This WSDL is loaded into a SOAPModel before timing, and the model
// then turns the body into a Var. Service Shop, operation List, the namespace urn:shop and the
// part named return tie the WSDL, the body and the DecodeResponse call together, so a change to
// one needs the same change in the others.
const char kWsdl[] = R"(<definitions xmlns="http://schemas.xmlsoap.org/wsdl/"
 xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:xsd="http://www.w3.org/2001/XMLSchema"
 xmlns:tns="urn:shop" targetNamespace="urn:shop">
 <types><xsd:schema targetNamespace="urn:shop">
  <xsd:complexType name="Item"><xsd:sequence><xsd:element name="id" type="xsd:int"/>
   <xsd:element name="name" type="xsd:string"/><xsd:element name="price" type="xsd:double"/>
   <xsd:element name="stocked" type="xsd:boolean"/></xsd:sequence></xsd:complexType>
  <xsd:complexType name="Items"><xsd:sequence><xsd:element name="Item" type="tns:Item" maxOccurs="unbounded"/>
  </xsd:sequence></xsd:complexType>
 </xsd:schema></types>
 <message name="In"/><message name="Out"><part name="return" type="tns:Items"/></message>
 <portType name="P"><operation name="List"><input message="tns:In"/><output message="tns:Out"/></operation></portType>
 <binding name="B" type="tns:P"><soap:binding transport="http://schemas.xmlsoap.org/soap/http"/></binding>
 <service name="Shop"><port name="p" binding="tns:B"><soap:address location="http://127.0.0.1/"/></port></service>
</definitions>)";

const std::string& ResponseText() {
  // Built on the first call and kept for the whole process; both benchmarks call this before their
  // timed loops, so the building is not measured.
  static const std::string text = [] {
    std::string t = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                    "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><m:ListResponse "
                    "xmlns:m=\"urn:shop\"><return>";
    // One value for each of the four schema types: i = 7 gives id 7, name "item 7", price 7.25 and
    // stocked true. The count must match the 1000 that BM_SoapDecode1000Structures checks.
    for (int i = 0; i < 1000; ++i)
      t += "<Item><id>" + std::to_string(i) + "</id><name>item " + std::to_string(i) + "</name><price>" +
           std::to_string(i) + ".25</price><stocked>true</stocked></Item>";
    t += "</return></m:ListResponse></soap:Body></soap:Envelope>";
    return t;
  }();
  return text;
}

void BM_SoapDecode1000Structures(benchmark::State& state) {
  SOAPModel model;
  // The array ends with a null character, which the - 1 keeps out of the length.
  model.Load(kWsdl, sizeof kWsdl - 1);
  const std::string& body = ResponseText();
  for (auto _ : state) {
    // A new result for each pass, so its destruction is part of the measured time.
    Var result;
    if (!model.DecodeResponse(u"Shop", u"List", 200, u"200", body, result) || result.GetValueCount() != 1000)
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_SoapDecode1000Structures)->Unit(benchmark::kMicrosecond);

void BM_XmlParseSameText(benchmark::State& state) {
  const std::string& body = ResponseText();
  for (auto _ : state) {
    Ref<Document> document = Document::Create();
    if (!document->ParseBytes(body.data(), body.size()))
      state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(document.Get());
  }
}
BENCHMARK(BM_XmlParseSameText)->Unit(benchmark::kMicrosecond);

}  // namespace
