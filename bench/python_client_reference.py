#!/usr/bin/python3
"""What a plain Python script spends on one client thread list reply: parse
it with python3-protobuf (its C++ backend on Debian) and keep each thread's
last replier, the name or else the display name, in a set. Prints
microseconds per reply (the best of five runs of a timed loop).

    python_client_reference.py PROTOC_OUTPUT_DIR REPLY

PROTOC_OUTPUT_DIR holds client_reply_pb2.py (protoc --python_out of
bench/client_reply.proto). Run by Debian's /usr/bin/python3.
"""
import sys
import timeit


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: python_client_reference.py PROTOC_OUTPUT_DIR REPLY")
    sys.path.insert(0, sys.argv[1])
    import client_reply_pb2 as pb

    with open(sys.argv[2], "rb") as reply_file:
        body = reply_file.read()

    def one_reply():
        reply = pb.FrsPageResIdl()
        reply.ParseFromString(body)
        if reply.error.errorno != 0:
            return set()
        names = set()
        for thread in reply.data.thread_list:
            name = thread.last_replyer.name or thread.last_replyer.name_show
            if name:
                names.add(name)
        return names

    if not one_reply():
        sys.exit("no last replier in the reply")
    timer = timeit.Timer(one_reply)
    loops, _ = timer.autorange()
    best = min(timer.repeat(repeat=5, number=loops)) / loops
    print(f"{best * 1e6:.1f}")


if __name__ == "__main__":
    main()
