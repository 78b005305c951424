#!/usr/bin/env python3
"""The soapwizard example's service: the calculator of examples/soapcalc
(SOAP 1.1 over plain http, Python's standard library only).

    python3 service.py [PORT]     (default 47810; listens on 127.0.0.1)

GET /wsdl gives the description the studio's SOAP Client Wizard reads.
Prints "ready" once it listens.
"""
import os
import runpy

runpy.run_path(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "soapcalc", "service.py"),
               run_name="__main__")
