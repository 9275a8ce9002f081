#!/usr/bin/python3
"""Writes a client thread list reply as the service sends it (the raw
protocol-buffer bytes), for the client list cycle benchmark and the Python
reference: 50 threads, each with its title, an abstract of about 120
Chinese characters, pictures, counts and both users in full, around the
forum's and the page's own fields; about 90 KB. The same arguments always
give the same bytes.

    make_reply.py PROTOC_OUTPUT_DIR OUT

PROTOC_OUTPUT_DIR holds client_reply_pb2.py (protoc --python_out of
bench/client_reply.proto). Run by Debian's /usr/bin/python3, which sees
python3-protobuf.
"""
import random
import sys

THREADS = 50

CHINESE = ("今天天气不错大家一起来讨论吧这个问题我也遇到过楼主说得很有道理顶一下支持"
           "请问有没有人知道怎么解决谢谢分享学习了感觉还是要多看看官方的说明文档比较好"
           "周末去哪里玩推荐几个好地方吧新手求助关于考试报名的时间和地点的问题")


def chinese_text(rng, count):
    return "".join(rng.choice(CHINESE) for _ in range(count))


def hex_text(rng, count):
    return "".join(rng.choice("0123456789abcdef") for _ in range(count))


def fill_user(pb, user, rng, number):
    user.id = 1000000000 + number * 7919 % 900000000
    user.name = chinese_text(rng, 2) + "用户" + str(100000 + number * 7919 % 900000)
    user.name_show = chinese_text(rng, 4)
    user.portrait = "tb.1." + hex_text(rng, 8) + "." + hex_text(rng, 22) + "?t=" + str(1700000000 + number)
    user.type = 1
    user.level_id = rng.randint(1, 18)
    user.is_bawu = 0
    user.gender = rng.randint(0, 2)
    user.tb_age = round(rng.uniform(0.1, 15.0), 1)
    user.fans_num = rng.randint(0, 5000)
    user.ip_address = rng.choice(["北京", "上海", "广东", "四川", "浙江"])
    for k in range(rng.randint(1, 3)):
        user.iconinfo.add(name="icon%d" % k, icon="http://tb1.bdstatic.com/tb/cms/icon/%s.png" % hex_text(rng, 16),
                          weight=k)


def fill_thread(pb, thread, rng, number):
    tid = 8000000000 + number * 104729
    thread.id = tid
    thread.tid = tid
    thread.title = chinese_text(rng, rng.randint(12, 30))
    thread.reply_num = rng.randint(0, 3000)
    thread.view_num = rng.randint(thread.reply_num, 100000)
    thread.last_time = "12-%02d" % rng.randint(1, 28)
    thread.last_time_int = 1765500000 + number * 61
    thread.thread_type = rng.choice([0, 0, 40])
    thread.is_top = 1 if number < 2 else 0
    fill_user(pb, thread.author, rng, number * 2 + 1)
    fill_user(pb, thread.last_replyer, rng, number * 2)
    thread.abstract.add(type=0, text=chinese_text(rng, rng.randint(90, 150)))
    for _ in range(rng.choice([0, 0, 1, 1, 2, 3])):
        picture = hex_text(rng, 40)
        thread.media.add(type=3, small_pic="http://tiebapic.baidu.com/forum/w%%3D200/sign=%s/%s.jpg" % (
            hex_text(rng, 32), picture), big_pic="http://tiebapic.baidu.com/forum/pic/item/%s.jpg" % picture,
            water_pic="http://tiebapic.baidu.com/forum/w%%3D720/sign=%s/%s.jpg" % (hex_text(rng, 32), picture),
            width=rng.randint(300, 1920), height=rng.randint(300, 1920),
            origin_pic="http://tiebapic.baidu.com/forum/pic/item/%s.jpg" % picture,
            origin_size=rng.randint(10000, 3000000))
    thread.agree.agree_num = rng.randint(0, 500)
    thread.agree.disagree_num = rng.randint(0, 20)
    thread.create_time = 1765000000 + number * 3607
    thread.first_post_id = 140000000000 + number * 13
    thread.fname = "李毅"
    thread.fid = 59099
    thread.hot_weight = rng.random()
    thread.share_num = rng.randint(0, 100)
    thread.liker_ids.extend(rng.randint(1, 2**40) for _ in range(rng.randint(0, 5)))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_reply.py PROTOC_OUTPUT_DIR OUT")
    sys.path.insert(0, sys.argv[1])
    import client_reply_pb2 as pb

    rng = random.Random(20261213)
    reply = pb.FrsPageResIdl()
    reply.error.errorno = 0
    reply.error.errmsg = "success"
    data = reply.data
    fill_user(pb, data.user, rng, 0)
    forum = data.forum
    forum.id = 59099
    forum.name = "李毅"
    forum.first_class = "娱乐明星"
    forum.second_class = "内地明星"
    forum.member_num = 31000000
    forum.thread_num = 9000000
    forum.post_num = 1000000000
    forum.avatar = "http://tb1.bdstatic.com/tb/r/image/%s.jpg" % hex_text(rng, 32)
    forum.slogan = chinese_text(rng, 20)
    for k in range(3):
        fill_user(pb, forum.managers.add(), rng, 9000 + k)
    data.page.page_size = THREADS
    data.page.current_page = 1
    data.page.total_count = 9000000
    data.page.total_page = 180000
    data.page.has_more = 1
    for number in range(THREADS):
        fill_thread(pb, data.thread_list.add(), rng, number)
    for number in range(THREADS):
        fill_user(pb, data.user_list.add(), rng, number * 2 + 1)
    data.server_time = 1765600000
    data.logid = str(rng.randint(10**17, 10**18))
    with open(sys.argv[2], "wb") as out:
        out.write(reply.SerializeToString())


if __name__ == "__main__":
    main()
