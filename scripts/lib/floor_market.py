#!/usr/bin/env python3
"""The local floor's market as scripts/check-run.sh reads and moves it.

It reads through the floor's public RPC, whose bodies are Protocol Buffers (the floor's market
data wants no sign-in), and prints through the control endpoint, which wants the run's secret.

  lasts                      every listed contract and its last price, one "SYMBOL PRICE" a line
  bars SYMBOL                the contract's minute bars, oldest first, "TIME OPEN HIGH LOW CLOSE
                             VOLUME" a line
  move --percent P           prints every listed contract at P percent above its last price
  print SYMBOL --ticks N     prints the contract N ticks above its last price; says the price
Prices are written in their shortest exact form, so that two readings compare as text.
"""

import argparse
import json
import struct
import sys
import urllib.parse
import urllib.request


def varint(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def fields(data):
    """(field number, value) of each field of a message, in order."""
    at = 0
    while at < len(data):
        key, at = varint(data, at)
        number, kind = key >> 3, key & 7
        if kind == 0:
            value, at = varint(data, at)
        elif kind == 1:
            value = struct.unpack_from("<d", data, at)[0]
            at += 8
        elif kind == 2:
            length, at = varint(data, at)
            value = data[at : at + length]
            at += length
        elif kind == 5:
            value = struct.unpack_from("<f", data, at)[0]
            at += 4
        else:
            raise SystemExit(f"floor_market: a field of wire type {kind}")
        yield number, value


def encoded_varint(value):
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def text_field(number, text):
    data = text.encode()
    return encoded_varint(number << 3 | 2) + encoded_varint(len(data)) + data


def int_field(number, value):
    return encoded_varint(number << 3) + encoded_varint(value)


def price_text(price):
    return repr(float(price))


class Floor:
    def __init__(self, base, secret_file, contracts):
        self.base = base
        self.secret_file = secret_file
        with open(contracts, encoding="utf-8") as f:
            self.ticks = {c["symbol"]: c["tickSize"] for c in json.load(f)["contracts"]}

    def rpc(self, method, body=b""):
        request = urllib.request.Request(self.base + "rpc/exchange/" + method, data=body)
        with urllib.request.urlopen(request, timeout=10) as reply:
            return reply.read()

    def lasts(self):
        out = {}
        for _, tile in fields(self.rpc("heatmap")):
            tile = dict(fields(tile))
            out[tile[1].decode()] = tile.get(2, 0.0)
        return out

    def bars(self, symbol):
        body = text_field(1, symbol) + int_field(2, 1) + int_field(4, 5000)
        out = []
        for _, bar in fields(self.rpc("history", body)):
            bar = dict(fields(bar))
            out.append([bar.get(2, 0)] + [bar.get(n, 0.0) for n in (3, 4, 5, 6)] + [bar.get(7, 0)])
        return out

    def print_at(self, symbol, ticks):
        with open(self.secret_file, encoding="utf-8") as f:
            secret = f.read().strip()
        query = urllib.parse.urlencode({"symbol": symbol, "price": f"{ticks * self.ticks[symbol]!r}"})
        request = urllib.request.Request(
            self.base + "control/price?" + query, data=b"", headers={"Plovermint-Secret": secret}
        )
        with urllib.request.urlopen(request, timeout=10) as reply:
            reply.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--floor", required=True)
    parser.add_argument("--contracts", required=True)
    parser.add_argument("--secret-file", required=True)
    parser.add_argument("command", choices=["lasts", "bars", "move", "print"])
    parser.add_argument("symbol", nargs="?")
    parser.add_argument("--percent", type=float, default=2.0)
    parser.add_argument("--ticks", type=int, default=1)
    args = parser.parse_args()
    floor = Floor(args.floor, args.secret_file, args.contracts)

    if args.command == "lasts":
        for symbol, last in sorted(floor.lasts().items()):
            print(symbol, price_text(last))
    elif args.command == "bars":
        for time, *prices, volume in floor.bars(args.symbol):
            print(time, *(price_text(p) for p in prices), volume)
    elif args.command == "move":
        for symbol, last in floor.lasts().items():
            tick = floor.ticks[symbol]
            floor.print_at(symbol, round(last * (1 + args.percent / 100) / tick))
    else:
        tick = floor.ticks[args.symbol]
        floor.print_at(args.symbol, round(floor.lasts()[args.symbol] / tick) + args.ticks)
        # The price as the market now says it, in the form its bars use.
        print(price_text(floor.lasts()[args.symbol]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
