#!/usr/bin/env python3
"""A SOAP 1.1 service written with the standard library only (http.server
and xml.etree), for the SOAP client tests.

    soapservice.py PORT

GET /wsdl serves fixtures/calc.wsdl with this service's address. POST /soap
checks each envelope (the declaration, the three namespace declarations in
order, the SOAPAction header, the element names) and answers. A check that
fails prints "FAIL ..." and answers 400. Prints "ready" once it listens.
"""
import datetime
import http.server
import os
import re
import socketserver
import sys
import time
import xml.etree.ElementTree as ET

PORT = int(sys.argv[1])
HERE = os.path.dirname(os.path.abspath(__file__))
SOAP = "http://schemas.xmlsoap.org/soap/envelope/"
WSDL = open(os.path.join(HERE, "fixtures", "calc.wsdl"), encoding="utf-8").read().replace(
    "LOCATION", "http://127.0.0.1:%d/soap" % PORT)
ENVELOPE_START = ('<soap:Envelope xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
                  'xmlns:xsd="http://www.w3.org/2001/XMLSchema" '
                  'xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">')
ARGS = {
    "Add": ["a", "b"], "AddWrapped": ["a", "b", "note"], "GetPerson": ["name"], "Range": ["n"],
    "Names": ["list"], "NextDay": ["day"], "Shout": ["text", "markup"], "Fail": [], "Crash": [],
}


def respond(operation, inner):
    return ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s" xmlns:tns="urn:calc">'
            '<soap:Body><tns:%sResponse>%s</tns:%sResponse></soap:Body></soap:Envelope>'
            % (SOAP, operation, inner, operation)).encode("utf-8")


def fault(text):
    return ('<?xml version="1.0"?><soap:Envelope xmlns:soap="%s"><soap:Body><soap:Fault>'
            '<faultcode>soap:Server</faultcode><faultstring>%s</faultstring></soap:Fault></soap:Body>'
            '</soap:Envelope>' % (SOAP, text)).encode("utf-8")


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

    def fail(self, text):
        print("FAIL", text, flush=True)
        self.send(400, text.encode())

    def do_GET(self):
        if self.path == "/wsdl":
            self.send(200, WSDL.encode("utf-8"))
        else:
            self.send(404, b"no such description")

    def do_POST(self):
        raw = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        # A body of two bytes per character has zeros between the characters.
        wide = len(raw) > 1 and raw[1] == 0
        text = raw.decode("utf-16-le") if wide else raw.decode("ascii", "replace")
        m = re.match(r'<\?xml version="1\.0" encoding="([^"]*)" \?>', text)
        if not m:
            return self.fail("declaration: " + text[:60])
        encoding = m.group(1)
        if encoding not in ("ASCII", "us-ascii") and not (wide and encoding.lower() == "utf-16"):
            return self.fail("encoding %s with %s bytes" % (encoding, "two" if wide else "one"))
        if not wide and any(b > 127 for b in raw):
            return self.fail("a byte beyond ASCII in an %s envelope" % encoding)
        if not text[m.end():].startswith(ENVELOPE_START):
            return self.fail("envelope start: " + text[m.end():m.end() + 120])
        if self.headers.get("Content-Type") != "text/xml":
            return self.fail("content type " + str(self.headers.get("Content-Type")))
        root = ET.fromstring(text[m.end():])
        body = root.find("{%s}Body" % SOAP)
        call = body[0] if body is not None and len(body) else None
        if call is None or not call.tag.startswith("{urn:calc}"):
            return self.fail("no operation element in urn:calc")
        operation = call.tag[len("{urn:calc}"):]
        if self.headers.get("SOAPAction") != "urn:calc#" + operation:
            return self.fail("SOAPAction " + str(self.headers.get("SOAPAction")))
        names = [child.tag for child in call]
        if names != ["{urn:calc}" + n for n in ARGS.get(operation, [])]:
            return self.fail("%s arguments %s" % (operation, names))
        arg = {child.tag[len("{urn:calc}"):]: child for child in call}
        if operation == "Add":
            if arg["a"].text == "1" and arg["b"].text == "1":
                # The call an ending application leaves pending: answered
                # only once the application has surely gone.
                time.sleep(3)
            self.send(200, respond(operation, "<return>%d</return>" % (int(arg["a"].text) + int(arg["b"].text))))
        elif operation == "AddWrapped":
            total = int(arg["a"].text) + int(arg["b"].text)
            self.send(200, respond(operation, "<AddWrappedResult>%d</AddWrappedResult>" % total))
        elif operation == "GetPerson":
            # A member of the structure's own type; "nickname" is missing.
            self.send(200, respond(operation, "<return><name>%s</name><age>41</age><height>1.75</height>"
                                              "<member>true</member><friend><name>Bob</name><age>7</age>"
                                              "</friend></return>" % arg["name"].text))
        elif operation == "Range":
            items = "".join("<item>%d</item>" % i for i in range(1, int(arg["n"].text) + 1))
            self.send(200, respond(operation, "<return>%s</return>" % items))
        elif operation == "Names":
            got = [child.text for child in arg["list"]]
            if [child.tag for child in arg["list"]] != ["{urn:calc}string"] * len(got):
                return self.fail("array items %s" % [child.tag for child in arg["list"]])
            items = "".join("<string>%s</string>" % s.replace("&", "&amp;").replace("<", "&lt;")
                            for s in reversed(got))
            self.send(200, respond(operation, "<return>%s</return>" % items))
        elif operation == "NextDay":
            value = arg["day"].text
            if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d", value):
                return self.fail("date " + value)
            day = datetime.datetime.strptime(value, "%Y-%m-%dT%H:%M:%S") + datetime.timedelta(days=1)
            self.send(200, respond(operation, "<return>%s</return>" % day.strftime("%Y-%m-%dT%H:%M:%S")))
        elif operation == "Shout":
            markup = arg["markup"]
            tags = ",".join(child.tag.split("}")[-1] for child in markup)
            said = "%s|%s|%s|%s" % (arg["text"].text, tags, encoding, "two" if wide else "one")
            escaped = said.replace("&", "&amp;").replace("<", "&lt;")
            self.send(200, respond(operation, "<return>%s</return>" % escaped))
        elif operation == "Fail":
            self.send(200, fault("the service refuses"))
        elif operation == "Crash":
            self.send(500, fault("the service broke"))
        else:
            self.fail("operation " + operation)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # An application may end with its call pending (a case the tests
        # make): the answer then meets a closed connection, which is no fault.
        if isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            return
        super().handle_error(request, client_address)


server = Server(("127.0.0.1", PORT), Handler)
print("ready", flush=True)
server.serve_forever()
