#!/usr/bin/env python3
"""Replay the requests the stand-in tuning service recorded and report how long the service took to
answer them: the service's own share of a scripted session.

usage: replay.py REQUESTS.jsonl HOST:PORT [ROUNDS] [fresh|reuse]
  fresh (default): a new connection for every request.
  reuse: one kept-alive connection, opened again whenever the service closes it, as the tool's
         HTTP client does.
Prints the median wall time of a round over all requests.
"""
import http.client, json, statistics, sys, time


def main():
    records = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
    host, port = sys.argv[2].rsplit(":", 1)
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    reuse = len(sys.argv) > 4 and sys.argv[4] == "reuse"
    times = []
    for _ in range(rounds):
        total_bytes = 0
        conn = None
        start = time.perf_counter()
        for r in records:
            if conn is None:
                conn = http.client.HTTPConnection(host, int(port))
            path = r["path"] + ("?" + r["query"] if r["query"] else "")
            body = r["body"].encode() if r["body"] else None
            conn.request(r["method"], path, body=body, headers=r.get("headers", {}))
            answer = conn.getresponse()
            total_bytes += len(answer.read())
            if not reuse or answer.will_close:
                conn.close()
                conn = None
        if conn is not None:
            conn.close()
        times.append(time.perf_counter() - start)
    mode = "one kept-alive connection" if reuse else "a new connection each"
    print(f"{len(records)} requests, {total_bytes} answer bytes, {mode}: "
          f"median {statistics.median(times):.3f} s over {rounds} rounds "
          f"(min {min(times):.3f}, max {max(times):.3f})")


if __name__ == "__main__":
    main()
