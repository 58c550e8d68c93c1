#!/usr/bin/env python3
"""A tuning service that answers every asset with one oversized answer, for hostile_memory.sh.

usage: hostile_service.py --port-file FILE [--events N] [--stats plain|keys|field] [--stats-size BYTES]
                          [--logs-field BYTES]

Listens on 127.0.0.1 (a free port, written to FILE once it accepts connections) and answers as the
tuning service does, the same for every asset:

  POST .../process-table            200, empty
  GET  .../assets/ID/statistics     {"statistics":MAPPING}: a small one (--stats plain, the default),
                                    with --stats keys a mapping of minimal unknown keys
                                    ("0":0,"1":0,...), with --stats field one text value
                                    (readinessDisplayName), either at most --stats-size bytes in all
  GET  .../assets/ID/tuning         {"tuningEvents":[...]}: N minimal events {"id":"0"},{"id":"1"},...
                                    (4,000,000 of them are 63.8 MiB)
  GET  .../assets/ID/tuning/review  {"tuningEvents":[]}
  GET  .../assets/ID/logs?id=ANY    a CSV header and one row whose middle field is --logs-field bytes
                                    of "a", made as it is sent (it is never held)
  POST .../assets/ID/tuning         200, empty

Answers carry their length and keep the connection open, as the real service's do.
"""
import argparse
import http.server
import os
import socketserver
import sys

CHUNK = 1 << 20


def events_answer(n):
    parts = [b'{"tuningEvents":[']
    parts.append(b",".join(b'{"id":"%d"}' % i for i in range(n)))
    parts.append(b"]}")
    return b"".join(parts)


def stats_answer(kind, size):
    if kind == "plain":
        return b'{"statistics":{"status":"ready","totalRequests":1,"startupTime":1731513506}}'
    if kind == "field":
        head = b'{"statistics":{"status":"ready","readinessDisplayName":"'
        tail = b'"}}'
        return head + b"a" * max(0, size - len(head) - len(tail)) + tail
    # As many keys "0":0,"1":0,... as fit: each is its digits and 5 bytes.
    room, n, digits = size - len(b'{"statistics":{}}') + 1, 0, 1
    while True:
        count = 10 if digits == 1 else 9 * 10 ** (digits - 1)
        fit = min(count, room // (digits + 5))
        n, room = n + fit, room - fit * (digits + 5)
        if fit < count:
            break
        digits += 1
    return b'{"statistics":{' + b",".join(b'"%d":0' % i for i in range(n)) + b"}}"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, body, content_type="application/json"):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        while length > 0:
            got = self.rfile.read(min(length, CHUNK))
            if not got:
                break
            length -= len(got)
        self.answer(b"", "text/plain")

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path.endswith("/statistics"):
            self.answer(self.server.stats)
        elif path.endswith("/tuning"):
            self.answer(self.server.events)
        elif path.endswith("/tuning/review"):
            self.answer(b'{"tuningEvents":[]}')
        elif path.endswith("/logs"):
            self.send_logs()
        else:
            self.send_error(404)

    def send_logs(self):
        head = b"eventTime,matchedSample,severity\n2026-12-15T10:00:00Z,"
        tail = b",High\n"
        field = self.server.logs_field
        self.send_response(200)
        self.send_header("Content-Type", "text/csv")
        self.send_header("Content-Length", str(len(head) + field + len(tail)))
        self.end_headers()
        self.wfile.write(head)
        block = b"a" * CHUNK
        left = field
        while left > 0:
            self.wfile.write(block[:min(left, CHUNK)])
            left -= min(left, CHUNK)
        self.wfile.write(tail)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port-file", required=True)
    p.add_argument("--events", type=int, default=1)
    p.add_argument("--stats", choices=["plain", "keys", "field"], default="plain")
    p.add_argument("--stats-size", type=int, default=66_899_558)
    p.add_argument("--logs-field", type=int, default=1 << 30)
    a = p.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.events = events_answer(a.events)
    server.stats = stats_answer(a.stats, a.stats_size)
    server.logs_field = a.logs_field
    with open(a.port_file + ".tmp", "w") as f:
        f.write("%d\n" % server.server_address[1])
    os.rename(a.port_file + ".tmp", a.port_file)
    print("events answer: %d bytes; statistics answer: %d bytes" % (len(server.events), len(server.stats)),
          file=sys.stderr, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
