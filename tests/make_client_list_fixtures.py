#!/usr/bin/python3
"""Writes the client thread list test's fixtures: request messages and reply
bodies made by protoc's Python code from client_list.proto, so that the
program's reader and writer are checked against an encoder that is not
theirs. Malformed replies are made by cutting or changing such bytes.

    make_client_list_fixtures.py PROTOC_OUTPUT_DIR FIXTURE_DIR

PROTOC_OUTPUT_DIR holds client_list_pb2.py (protoc --python_out). Each
fixture is FIXTURE_DIR/<name>.bin; the test names them. Run by Debian's
/usr/bin/python3, which sees python3-protobuf.
"""
import os
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_client_list_fixtures.py PROTOC_OUTPUT_DIR FIXTURE_DIR")
    sys.path.insert(0, sys.argv[1])
    import client_list_pb2 as pb

    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)

    def write(name, data):
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(data)

    # Requests: the forum names and pages the test writes messages for
    # (UTF-8); page 1 has no pn.
    for name, kw, pn in [("request-liyi", "李毅", 1), ("request-empty", "", 1), ("request-long", "吧" * 70, 1),
                         ("request-liyi-page-2", "李毅", 2), ("request-liyi-page-10", "李毅", 10),
                         ("request-long-page-200", "吧" * 70, 200)]:
        message = pb.FrsPageReqIdl()
        data = message.data
        if kw:
            data.kw = kw
        data.rn = 50
        data.rn_need = 55
        if pn > 1:
            data.pn = pn
        data.common._client_type = 2
        data.common._client_version = "6.0.1"
        data.sort_type = 6
        write(name, message.SerializeToString())

    def user(name=None, name_show=None, uid=None):
        u = pb.User()
        if uid is not None:
            u.id = uid
        if name is not None:
            u.name = name
        if name_show is not None:
            u.name_show = name_show
        return u

    def thread(replier, author=None, tid=1, time=None, top=None):
        t = pb.ThreadInfo(id=tid, title="标题")
        if time is not None:
            t.last_time_int = time
        if top is not None:
            t.is_top = top
        if author is not None:
            t.author.CopyFrom(author)
        if replier is not None:
            t.last_replyer.CopyFrom(replier)
        return t

    def reply(threads, errorno=0, errmsg="success"):
        r = pb.FrsPageResIdl()
        r.error.errorno = errorno
        r.error.errmsg = errmsg
        r.data.SetInParent()
        for t in threads:
            r.data.thread_list.add().CopyFrom(t)
        return r

    # Fifty threads as the service lists them: the author's number in
    # User.id of both users, an author who is not the last replier.
    fifty = reply([
        thread(user("回复者%d" % i, "显示%d" % i, uid=9000 + i), author=user("楼主%d" % i, uid=9000 + i),
               tid=8000000000 + i) for i in range(50)
    ])
    fifty_bytes = fifty.SerializeToString()
    write("fifty-threads", fifty_bytes)

    # Unknown fields of every wire type before and after the read ones, at
    # every level, and a preamble of them ahead of error and data.
    every = pb.FrsPageResIdl()
    every.error.errorno = 0
    every.error.errmsg = "success"
    every.error.after_string = "x"
    every.data.before_varint = 300
    every.data.before_fixed64 = 0xFFFFFFFFFFFFFFFF
    every.data.before_fixed32 = 7
    every.data.page.page_size = 50
    every.data.page.offset = 2**64 - 1
    every.data.page.has_more = 1
    every.data.page.after_fixed64 = 8
    every.data.page.after_string = "页"
    every.data.page.after_fixed32 = 9
    every.data.before_bytes = b"\x0a\xff\xff"
    for i, name in enumerate(["甲", "乙"]):
        t = every.data.thread_list.add(id=-1, before_fixed32=1, before_fixed64=2, title="标题" * 40,
                                       last_time_int=1765500000 + i)
        t.author.name = "楼主"
        t.last_replyer.before_fixed32 = 3
        t.last_replyer.id = -5
        t.last_replyer.name = name
        t.last_replyer.name_show = "显示"
        t.last_replyer.portrait = "tb.1.abc"
        t.last_replyer.after_fixed64 = 4
        t.last_replyer.after_fixed32 = 5
        t.last_replyer.after_varint = 2**64 - 1
        t.after_string = "尾"
        t.after_fixed32 = 6
        t.after_fixed64 = 7
        t.after_varint = -2**63
    every.data.after_bytes = b"\x00" * 200
    every.data.after_varint = -1
    every.data.after_fixed64 = 1.5
    every.data.after_fixed32 = 2.5
    every.after_varint = -2
    every.after_fixed64 = 9
    every.after_bytes = b"<html>"
    every.after_fixed32 = 10
    preamble = pb.Preamble(varint=2**63, fixed64=1, text="前", fixed32=2, highest=1)
    write("unknown-fields", preamble.SerializeToString() + every.SerializeToString())

    # Which name counts.
    write("replier-missing", reply([thread(None, author=user("楼主")), thread(user("有")), thread(None)])
          .SerializeToString())
    write("name-empty", reply([thread(user("", "显示甲")), thread(user(None, "显示乙")), thread(user("丙", ""))])
          .SerializeToString())
    write("names-both-empty", reply([thread(user("", "")), thread(user()), thread(user(None, None, uid=5))])
          .SerializeToString())
    write("name-with-nul", reply([thread(user("\0甲", "显示")), thread(user("乙\0丙", "显示"))])
          .SerializeToString())
    write("duplicates", reply([thread(user(n)) for n in ["甲", "乙", "甲", "甲", "乙"]]).SerializeToString())
    write("outside-code-page", reply([thread(user("a😀b")), thread(user("한국")), thread(user("é"))])
          .SerializeToString())

    # A last_replyer given twice is merged: its second name counts.
    twice = pb.ThreadInfo()
    twice.last_replyer.name = "前"
    twice_bytes = twice.SerializeToString()
    twice.Clear()
    twice.last_replyer.name_show = "后显示"
    twice.last_replyer.name = "后"
    twice_bytes += twice.SerializeToString()
    merged = pb.ThreadInfo()
    merged.MergeFromString(twice_bytes)
    assert merged.last_replyer.name == "后"
    write("replier-twice", pb.ReplyWithRawThreads(data=pb.DataWithRawThreads(thread_list=[twice_bytes]))
          .SerializeToString())

    # Two replies one after the other are one message: both lists count.
    write("two-replies", reply([thread(user("甲"))]).SerializeToString()
          + reply([thread(user("乙"))]).SerializeToString())

    # Reply times, pinned threads and the page.
    write("times-and-page", pb.FrsPageResIdl(
        error=pb.Error(errorno=0, errmsg="success"),
        data=pb.DataRes(page=pb.Page(page_size=50, current_page=1, total_count=900, total_page=18, has_more=1,
                                     has_prev=0),
                        thread_list=[thread(user("置顶"), time=1700000000, top=1),  # pinned, an old time
                                     thread(user("甲"), time=1765500200),
                                     thread(user("乙"), time=1765500100, top=0),
                                     thread(None, time=1765500050)])).SerializeToString())  # no replier
    write("times-absent", reply([thread(user("甲")), thread(user("乙"), top=1)]).SerializeToString())
    write("times-partly", reply([thread(user("甲"), time=1765500000), thread(user("乙"))]).SerializeToString())
    write("pinned-only", reply([thread(user("甲"), time=1765500000, top=7), thread(user("乙"), top=-1)])
          .SerializeToString())
    write("times-extreme", reply([thread(user("甲"), time=-5), thread(user("乙"), time=2**31 - 1),
                                  thread(user("丙"), time=0)]).SerializeToString())
    write("last-page", pb.FrsPageResIdl(data=pb.DataRes(page=pb.Page(has_more=0),
                                                        thread_list=[thread(user("甲"), time=1765500000)]))
          .SerializeToString())
    # A page and a time given twice are merged: the later has_more and time count.
    write("page-twice", pb.FrsPageResIdl(data=pb.DataRes(page=pb.Page(has_more=1, current_page=2)))
          .SerializeToString() + pb.FrsPageResIdl(data=pb.DataRes(page=pb.Page(has_more=0))).SerializeToString())
    time_twice = pb.ThreadInfo(last_time_int=1765500300).SerializeToString() + thread(
        user("甲"), time=1765500000).SerializeToString()
    write("time-twice", pb.ReplyWithRawThreads(data=pb.DataWithRawThreads(thread_list=[time_twice]))
          .SerializeToString())

    # Errors.
    write("service-error", reply([thread(user("甲"))], errorno=110003, errmsg="未知错误").SerializeToString())
    write("service-error-negative", reply([], errorno=-1, errmsg="").SerializeToString())
    write("empty-list", reply([]).SerializeToString())
    write("no-error-field", pb.FrsPageResIdl(data=pb.DataRes(thread_list=[thread(user("甲"))]))
          .SerializeToString())

    # Not well formed.
    write("empty-body", b"")
    write("truncated", fifty_bytes[:len(fifty_bytes) // 2])
    write("truncated-in-varint", pb.FrsPageResIdl(after_varint=-1).SerializeToString()[:-3])
    small = reply([thread(user("甲"))]).SerializeToString()
    # The data field's length (one byte, after the error field) one past the end.
    error_length = len(pb.FrsPageResIdl(error=pb.Error(errorno=0, errmsg="success")).SerializeToString())
    assert small[error_length] == 0x12 and small[error_length + 1] < 0x7F
    past = bytearray(small)
    past[error_length + 1] += 1
    write("length-past-end", bytes(past))
    # A name's length past the end of its last_replyer, though not of the body.
    inner = bytearray(pb.User(name="甲").SerializeToString())
    inner[1] += 2
    write("length-past-message", pb.ReplyWithRawReplier(data=pb.DataWithRawReplier(thread_list=[
        pb.ThreadWithRawReplier(last_replyer=bytes(inner)),
        pb.ThreadWithRawReplier(last_replyer=pb.User(name="乙").SerializeToString())])).SerializeToString())
    write("garbage-in-replier", pb.ReplyWithRawReplier(data=pb.DataWithRawReplier(thread_list=[
        pb.ThreadWithRawReplier(last_replyer=b"\xff\xff\xff")])).SerializeToString())
    # Garbage in a field that is not read is skipped whole.
    write("garbage-in-author", pb.ReplyWithRawReplier(data=pb.DataWithRawReplier(thread_list=[
        pb.ThreadWithRawReplier(author=b"\xff\xff\xff", last_replyer=pb.User(name="甲").SerializeToString())]))
          .SerializeToString())
    write("wrong-type-thread-list", pb.WrongData(data=pb.WrongThreadList(thread_list=1)).SerializeToString())
    write("wrong-type-errorno", pb.WrongError(error=pb.WrongErrno(errorno="0")).SerializeToString())
    write("wrong-type-name", pb.ReplyWithWrongName(data=pb.DataWithWrongName(thread_list=[
        pb.ThreadWithWrongName(last_replyer=pb.WrongName(name=1))])).SerializeToString())
    write("wrong-type-time", pb.ReplyWithWrongTimes(data=pb.DataWithWrongTimes(thread_list=[
        pb.WrongTimes(last_time_int="1765500000")])).SerializeToString())
    write("wrong-type-top", pb.ReplyWithWrongTimes(data=pb.DataWithWrongTimes(thread_list=[
        pb.WrongTimes(is_top=1)])).SerializeToString())
    write("wrong-type-has-more", pb.ReplyWithWrongPage(data=pb.DataWithWrongPage(page=pb.WrongPage(has_more=1)))
          .SerializeToString())
    write("wrong-type-page", pb.ReplyWithNumberPage(data=pb.DataWithNumberPage(page=1)).SerializeToString())
    with_group = pb.ReplyWithGroup(data=pb.DataRes(thread_list=[thread(user("甲"))]))
    with_group.extra.a = 1
    write("group", with_group.SerializeToString())

    # Pages and other text.
    write("html-page", "<!DOCTYPE html>\n<html><head><title>贴吧404</title></head><body>page not found</body></html>\n"
          .encode("utf-8"))
    write("html-page-after-space", b"\xef\xbb\xbf \r\n\t<html><body>429 Too Many Requests</body></html>")
    write("json", b'{"error_code":"110003","error_msg":"unknown"}')


if __name__ == "__main__":
    main()
