#!/usr/bin/env python3
"""Writes a forum thread-list page as the service sends it (UTF-8), for the
cycle benchmark and the Python reference.

    make_page.py KIND OUT [FORM]

KIND is "chinese" (thread titles and abstracts in Chinese, as a busy forum's
page has: most bytes are Chinese characters) or "markup" (long ASCII markup,
scripts and attributes around short Chinese texts). Either page holds 50
threads and is at least 200 KB. FORM is how the items write the last replier:
"ascii" (title="最后回复人: NAME"), "fullwidth" (title="最后回复人：NAME")
or "mixed" (half of each, the default). The same KIND and FORM always give the same bytes.
"""
import random
import sys

ITEMS = 50
LEAST_BYTES = 220 * 1024

CHINESE = ("今天天气不错大家一起来讨论吧这个问题我也遇到过楼主说得很有道理顶一下支持"
           "请问有没有人知道怎么解决谢谢分享学习了感觉还是要多看看官方的说明文档比较好"
           "周末去哪里玩推荐几个好地方吧新手求助关于考试报名的时间和地点的问题")


def chinese_text(rng, count):
    return "".join(rng.choice(CHINESE) for _ in range(count))


FORMS = ("mixed", "ascii", "fullwidth")


def item(rng, number, kind, form):
    name = chinese_text(rng, 2) + "用户" + str(100000 + number * 7919 % 900000)
    ascii_colon = form == "ascii" or (form == "mixed" and number % 2)
    colon = ": " if ascii_colon else "："
    if kind == "chinese":
        title = chinese_text(rng, 40)
        abstract = chinese_text(rng, 1400)
        markup_pad = ""
    else:
        title = chinese_text(rng, 12)
        abstract = chinese_text(rng, 30)
        markup_pad = "".join(
            f'<div class="j_thread_meta col{k}" data-field=\'{{"id":{number * 100 + k},"type":"thread",'
            f'"is_good":false,"is_top":false,"vid":""}}\'><span class="threadlist_rep_num">{k}</span>'
            f'<a rel="noreferrer" href="/p/{number}?pn={k}" class="j_th_tit" target="_blank">'
            f'page {k}</a></div>\n'
            for k in range(12))
    return (
        f'<li class=" j_thread_list clearfix" data-tid="{7000000000 + number}">\n'
        f'  <div class="threadlist_title"><a href="/p/{7000000000 + number}" title="{title}">{title}</a></div>\n'
        f'  <div class="threadlist_abs">{abstract}</div>\n{markup_pad}'
        f'  <div class="threadlist_author"><span class="tb_icon_author_rely j_replyer" '
        f'title="最后回复人{colon}{name}">\n'
        f'    <i class="icon_replyer"></i><a rel="noreferrer" data-field=\'{{"un":"x"}}\' '
        f'href="/home/main/?un={number}" target="_blank">{name}</a></span>\n'
        f'    <span class="threadlist_reply_date" title="最后回复时间">12:{number % 60:02d}</span>\n'
        f'  </div>\n</li>\n')


def page(kind, form):
    rng = random.Random(936)
    head = ('<!DOCTYPE html>\n<html><head><meta charset="UTF-8"><title>测试吧-百家讨论</title>\n'
            '<script>var PageData = {"tbs":"abcdef0123456789","user":{"is_login":0}};</script>\n'
            '</head>\n<body>\n<ul id="thread_list" class="threadlist_bright j_threadlist_bright">\n')
    body = "".join(item(rng, n, kind, form) for n in range(1, ITEMS + 1))
    text = head + body + "</ul>\n"
    pad = []
    while len((text + "".join(pad)).encode("utf-8")) < LEAST_BYTES:
        if kind == "chinese":
            pad.append(f'<div class="frs_content">{chinese_text(rng, 600)}</div>\n')
        else:
            pad.append('<script type="text/javascript">F.use("frs/widget/ThreadList", function(t)'
                       '{ t.init({"pager":{"cur":1,"total":50},"forum":{"id":12345}}); });</script>\n' * 20)
    return (text + "".join(pad) + "</body></html>\n").encode("utf-8")


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in ("chinese", "markup") or \
            (len(sys.argv) == 4 and sys.argv[3] not in FORMS):
        sys.exit("usage: make_page.py chinese|markup OUT [mixed|ascii|fullwidth]")
    data = page(sys.argv[1], sys.argv[3] if len(sys.argv) == 4 else "mixed")
    with open(sys.argv[2], "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
