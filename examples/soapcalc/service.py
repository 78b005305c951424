#!/usr/bin/env python3
"""The calculator service of the soapcalc example: SOAP 1.1 over plain http,
written with Python's standard library only.

    python3 service.py [PORT]     (default 47810; listens on 127.0.0.1)

GET /wsdl gives the description, POST /soap runs an operation (Add, Divide,
Stats), GET / gives a small page of text. Prints "ready" once it listens.
"""
import http.server
import socketserver
import sys
import xml.etree.ElementTree as ET

PORT = int(sys.argv[1]) if len(sys.argv) > 1 else 47810
SOAP = "http://schemas.xmlsoap.org/soap/envelope/"
NS = "urn:soapcalc"

WSDL = """<?xml version="1.0" encoding="UTF-8"?>
<definitions xmlns="http://schemas.xmlsoap.org/wsdl/" xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/"
    xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:tns="urn:soapcalc" targetNamespace="urn:soapcalc">
  <types>
    <xsd:schema targetNamespace="urn:soapcalc">
      <xsd:complexType name="Numbers">
        <xsd:sequence><xsd:element name="n" type="xsd:double" maxOccurs="unbounded"/></xsd:sequence>
      </xsd:complexType>
      <xsd:complexType name="Summary">
        <xsd:sequence>
          <xsd:element name="count" type="xsd:int"/>
          <xsd:element name="mean" type="xsd:double"/>
          <xsd:element name="allPositive" type="xsd:boolean"/>
        </xsd:sequence>
      </xsd:complexType>
    </xsd:schema>
  </types>
  <message name="TwoNumbers"><part name="a" type="xsd:double"/><part name="b" type="xsd:double"/></message>
  <message name="Number"><part name="return" type="xsd:double"/></message>
  <message name="StatsIn"><part name="values" type="tns:Numbers"/></message>
  <message name="StatsOut"><part name="return" type="tns:Summary"/></message>
  <portType name="CalcPort">
    <operation name="Add"><documentation>a + b</documentation><input message="tns:TwoNumbers"/><output message="tns:Number"/></operation>
    <operation name="Divide"><documentation>a / b</documentation><input message="tns:TwoNumbers"/><output message="tns:Number"/></operation>
    <operation name="Stats"><input message="tns:StatsIn"/><output message="tns:StatsOut"/></operation>
  </portType>
  <binding name="CalcBinding" type="tns:CalcPort">
    <soap:binding style="rpc" transport="http://schemas.xmlsoap.org/soap/http"/>
    <operation name="Add"><soap:operation soapAction="urn:soapcalc#Add"/></operation>
    <operation name="Divide"><soap:operation soapAction="urn:soapcalc#Divide"/></operation>
    <operation name="Stats"><soap:operation soapAction="urn:soapcalc#Stats"/></operation>
  </binding>
  <service name="Calculator">
    <documentation>The soapcalc example's calculator</documentation>
    <port name="CalcPort" binding="tns:CalcBinding"><soap:address location="http://127.0.0.1:%d/soap"/></port>
  </service>
</definitions>
""" % PORT


def envelope(inner):
    return ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s"><soap:Body>%s</soap:Body>'
            '</soap:Envelope>' % (SOAP, inner)).encode("utf-8")


def fault(text):
    return envelope("<soap:Fault><faultcode>soap:Client</faultcode><faultstring>%s</faultstring></soap:Fault>" % text)


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, code, body, content_type="text/xml; charset=utf-8"):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/wsdl":
            self.send(200, WSDL.encode("utf-8"))
        else:
            self.send(200, b"soapcalc service: Add, Divide, Stats", "text/plain; charset=utf-8")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        try:
            call = ET.fromstring(body).find("{%s}Body" % SOAP)[0]
        except (ET.ParseError, IndexError, TypeError):
            return self.send(500, fault("not a SOAP request"))
        operation = call.tag.split("}")[-1]
        args = {child.tag.split("}")[-1]: child for child in call}
        try:
            if operation in ("Add", "Divide"):
                a, b = float(args["a"].text), float(args["b"].text)
                if operation == "Divide" and b == 0:
                    return self.send(200, fault("division by zero"))
                value = a + b if operation == "Add" else a / b
                result = "<return>%r</return>" % value
            elif operation == "Stats":
                numbers = [float(n.text) for n in args["values"]]
                mean = sum(numbers) / len(numbers) if numbers else 0.0
                result = ("<return><count>%d</count><mean>%r</mean><allPositive>%s</allPositive></return>"
                          % (len(numbers), mean, "true" if all(n > 0 for n in numbers) else "false"))
            else:
                return self.send(200, fault("no operation " + operation))
        except (KeyError, ValueError, TypeError):
            return self.send(200, fault("bad arguments"))
        self.send(200, envelope('<m:%sResponse xmlns:m="%s">%s</m:%sResponse>' % (operation, NS, result, operation)))


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", PORT), Handler)
print("ready", flush=True)
server.serve_forever()
