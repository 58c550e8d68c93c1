#!/usr/bin/env python3
"""Write the data set of the scripted-session benchmark for the stand-in tuning service.

usage: gen_data.py OUT_DIR [ASSETS] [EVENTS_PER_ASSET] [LOG_ROWS] [SEED]
       (defaults 200 assets, 50 suggestions each, 100000 log rows, seed 1)

The layout is the one sim/README.md describes (assets.json, statistics/, events/, logs/).
One suggestion, the middle one of the middle asset, has a logs table of LOG_ROWS rows
shaped like the service's request logs (17 columns, quoted fields, "<nil>" values);
its asset, ID and position in the all-assets list are written to OUT_DIR/big.txt.
"""
import csv, json, os, random, sys
from urllib.parse import quote

COLS = ["eventTime", "assetId", "sourceIdentifier", "sourceIp", "httpMethod", "httpHostName",
        "httpUriPath", "httpUriQuery", "httpRequestHeaders", "httpResponseCode", "matchedParameter",
        "matchedLocation", "matchedSample", "attackTypes", "severity", "confidence", "practiceType"]


def name_of(text):
    """A data file name: every byte but letters, digits and - _ . ~ as %XX."""
    return quote(text, safe="-_.~")


def log_row(r, asset):
    path = "/" + "/".join(r.choice(["api", "v1", "login", "shop", "cart", "items", "user", "search"])
                          for _ in range(r.randint(1, 4)))
    q = "&".join(f"{r.choice(['id', 'q', 'page', 'sort', 'x'])}={r.randint(0, 99999)}" for _ in range(r.randint(0, 3)))
    return [
        f"2026-12-{r.randint(1, 28):02d}T{r.randint(0, 23):02d}:{r.randint(0, 59):02d}:{r.randint(0, 59):02d}Z",
        asset, f"10.0.{r.randint(0, 255)}.{r.randint(0, 255)}", f"10.0.{r.randint(0, 255)}.{r.randint(0, 255)}",
        r.choice(["GET", "POST", "PUT"]), "shop.example.com", path, q if q else "<nil>",
        f"Host: shop.example.com; User-Agent: Mozilla/5.0 (X11; Linux x86_64) rv:{r.randint(60, 130)}.0; Accept: */*",
        str(r.choice([200, 200, 200, 302, 403, 404, 500])), r.choice(["q", "id", "<nil>", "comment"]),
        r.choice(["url", "body", "header", "cookie"]),
        r.choice(["' OR 1=1 --", "<script>alert(1)</script>", "../../etc/passwd", "normal text, with comma", "say \"hi\""]),
        r.choice(["SQL Injection", "Cross Site Scripting", "Path Traversal", "<nil>"]),
        r.choice(["Critical", "High", "Medium", "Low"]), r.choice(["High", "Medium", "Low"]),
        "WebApplication",
    ]


def event(r, asset_no, no):
    kind = r.choice(["url", "source", "parameterName", "parameterValue"])
    title = {"url": f"/api/v{r.randint(1, 3)}/items/{r.randint(1, 9999)}",
             "source": f"10.{r.randint(0, 255)}.{r.randint(0, 255)}.{r.randint(1, 254)}",
             "parameterName": r.choice(["redirect_to", "q", "session_token", "callback"]),
             "parameterValue": r.choice(["<script>alert(1)</script>", "' OR 1=1 --", "../../etc/passwd"])}[kind]
    metrics = [{"metric": "urls", "count": r.randint(1, 50)}, {"metric": "sources", "count": r.randint(1, 90)}]
    if r.random() < 0.3:
        metrics.append({"metric": "events", "count": r.randint(1, 500)})
    return {"id": f"{asset_no:04x}{no:04x}-5b7d-4e10-9a3c-{r.getrandbits(48):012x}", "eventTitle": title,
            "eventType": kind, "severity": r.choice(["Critical", "High", "Medium", "Low"]), "decision": "undecided",
            "metrics": metrics,
            "attackTypes": r.sample(["SQL Injection", "Cross Site Scripting", "Path Traversal", "Open Redirect"],
                                    r.randint(1, 2))}


def main():
    out = sys.argv[1]
    assets_n = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    events_n = int(sys.argv[3]) if len(sys.argv) > 3 else 50
    rows_n = int(sys.argv[4]) if len(sys.argv) > 4 else 100000
    r = random.Random(int(sys.argv[5]) if len(sys.argv) > 5 else 1)
    for sub in ("statistics", "events", "logs"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    assets = [f"shop/{i:03d}" if i % 10 == 0 else f"asset-{i:03d}" for i in range(assets_n)]
    with open(os.path.join(out, "assets.json"), "w") as f:
        json.dump(assets, f, indent=1)
    big_asset, big_no = assets_n // 2, events_n // 2
    for a, asset in enumerate(assets):
        stats = {"status": r.choice(["ready", "notReady"]), "elapsedTime": "72h14m3s",
                 "totalRequests": r.randint(0, 10 ** 6), "criticalRequests": r.randint(0, 99),
                 "highRequests": r.randint(0, 999), "uniqueUrls": r.randint(0, 999),
                 "uniqueSources": r.randint(0, 9999), "startupTime": 1731513506 + a * 3600,
                 "legitimateRequests": r.randint(0, 10 ** 6), "maliciousRequests": r.randint(0, 999),
                 "readinessDisplayName": "Level 1", "recommendationDisplayName": "Continue"}
        with open(os.path.join(out, "statistics", name_of(asset) + ".json"), "w") as f:
            json.dump(stats, f)
        events = [event(r, a, j) for j in range(events_n)]
        with open(os.path.join(out, "events", name_of(asset) + ".json"), "w") as f:
            json.dump(events, f)
        if a == big_asset:
            big = events[big_no]
    with open(os.path.join(out, "logs", name_of(big["id"]) + ".csv"), "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(COLS)
        for _ in range(rows_n):
            w.writerow(log_row(r, assets[big_asset]))
    with open(os.path.join(out, "big.txt"), "w") as f:
        f.write(f"asset={assets[big_asset]}\nid={big['id']}\nposition={big_asset * events_n + big_no + 1}\n"
                f"events_file=events/{name_of(assets[big_asset])}.json\n")


if __name__ == "__main__":
    main()
