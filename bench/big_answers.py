#!/usr/bin/env python3
"""A tuning service whose every asset answers with the same large files, sent as they lie on disk.

usage: big_answers.py DIR PORT_FILE

DIR holds statistics.json (the whole answer to GET .../statistics) and events.json (the whole
answer to GET .../tuning and .../tuning/review). Every other request gets 200 and an empty body.
The stand-in service of sim/ parses its data set on every request, which for answers of millions
of events would cost it gigabytes per request; this one only copies bytes. The bound port is
written to PORT_FILE once connections are accepted.
"""
import http.server, os, shutil, sys


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keeps connections open, as the tuning service does

    def log_message(self, *args):
        pass

    def send_file(self, name):
        path = os.path.join(sys.argv[1], name) if name else None
        size = os.path.getsize(path) if path else 0
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        if path:
            with open(path, "rb") as f:
                shutil.copyfileobj(f, self.wfile, 1 << 20)

    def do_GET(self):
        path = self.path.split("?")[0]
        if path.endswith("/statistics"):
            self.send_file("statistics.json")
        elif path.endswith("/tuning") or path.endswith("/tuning/review"):
            self.send_file("events.json")
        else:
            self.send_file(None)

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        self.send_file(None)


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # the tool hangs up on an answer it refuses: that is no fault here


server = Server(("127.0.0.1", 0), Handler)
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(f"{server.server_address[1]}\n")
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
