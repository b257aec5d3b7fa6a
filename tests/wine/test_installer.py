"""The real installer under Wine and Xvfb: its window, its states, its worker and its orderly end."""
import os
import threading
import time
import unittest

import harness
from installer_case import INSTALL_DIR, SELF_DELETE, InstallerCase


def product():
    return {
        "Termview.exe": os.urandom(400_000),
        "data\\skin.bmp": os.urandom(30_000),
        "lib/a/b/c.dll": os.urandom(90_000),
        "文档/说明.txt": "说明文字".encode("gbk"),
    }


class Resources(InstallerCase):
    def test_main_template_and_texts_reach_the_program_exactly(self):
        rc, text = self.wine.driver("template", self.exe_win, 102)
        self.assertEqual(rc, 0)
        lines = text.splitlines()
        self.assertEqual(lines[0], "dialog style=90080040 exstyle=00040000 rect=0,0,390,198 items=10")
        self.assertEqual(lines[1], "font 9 0 0 1 s" + "宋体".encode("gbk").hex())
        items = {int(l.split()[1][3:]): l for l in lines[2:]}
        self.assertEqual(list(items), [1001, 1014, 1002, 1015, 1016, 1017, 1018, 1019, 1020, 1003])
        expected_styles = {1001: "50010000", 1014: "40000A0E", 1002: "40800000", 1015: "48010003",
                           1016: "4002010B", 1017: "48018080", 1018: "50010000", 1019: "50010000",
                           1020: "50010000", 1003: "50010000"}
        for control_id, style in expected_styles.items():
            self.assertIn("style=" + style, items[control_id])
        self.assertIn("exstyle=00000020", items[1015])
        self.assertIn("text=s" + "同意".encode("gbk").hex(), items[1015])
        self.assertIn("text=s" + "用户许可协议".encode("gbk").hex(), items[1016])
        self.assertIn("rect=166,133,145,29", items[1003])
        rc, text = self.wine.driver("string", self.exe_win, 103)
        self.assertEqual(text, "Windows 通信端口初始化失败。".encode("gbk").hex())


class CompleteInstall(InstallerCase):
    def test_install_from_nginx_places_every_file_and_finishes(self):
        tree = product()
        manifest = b"\r\n".join(n.encode("gbk") for n in tree) + b"\r\nbin\r\n"
        nginx = self.nginx(tree, manifest)
        os.makedirs(self.dir)
        with open(self.local("list.txt"), "wb") as f:
            f.write(b"stale manifest")

        window = self.start_installer()
        width, height = window[2] - window[0], window[3] - window[1]
        self.assertLessEqual(abs(window[0] - (1024 - width) // 2), 1, "centred horizontally")
        self.assertLessEqual(abs(window[1] - (768 - height) // 2), 1, "centred vertically")
        self.assertTrue(self.visible(1001) and self.visible(1020) and self.visible(1018) and self.visible(1019))
        for never in (1002, 1014, 1015, 1016, 1017, 1003):
            self.assertFalse(self.visible(never), never)
        self.shot("state-idle")

        self.real_click(1001)
        self.assertTrue(self.wait_visible(1003), "finish button shown at the end")
        self.shot("state-finished")
        self.assertFalse(self.visible(1001))
        self.assertFalse(self.visible(1020))

        for name, data in tree.items():
            with open(self.local(name), "rb") as f:
                self.assertEqual(f.read(), data, name)
        self.assertFalse(os.path.exists(self.local("list.txt")))
        script = self.script()
        files = b"".join(self.file_line(n) for n in tree)
        self.assertTrue(script.startswith(files), script)
        self.assertTrue(script.endswith(b"\r\n" + SELF_DELETE))
        log = nginx.access_log()
        self.assertIn('"GET /Lineinstall_qmra/list.txt HTTP/1.0" 200', log)
        self.assertIn('"QelmoraSetup"', log, "the user agent is the exe's base name")

        self.wine.driver("click", 1003)
        self.assertTrue(self.wait_exit(10), "the finish button closes the window")

    def install_and_finish(self):
        self.start_installer()
        self.wine.driver("click", 1001)
        self.assertTrue(self.wait_visible(1003))
        self.wine.driver("click", 1003)
        self.assertTrue(self.wait_exit(15))

    def test_second_run_installs_what_the_server_has_now_and_caches_nothing(self):
        tree = product()
        self.nginx(tree, b"\n".join(n.encode("gbk") for n in tree))
        os.makedirs(os.path.join(self.dir, "data"))
        with open(self.local("Termview.exe"), "wb") as f:
            f.write(b"old exe")
        with open(self.local("data\\skin.bmp"), "wb") as f:
            f.write(b"old skin")
        self.install_and_finish()
        for name, data in tree.items():
            with open(self.local(name), "rb") as f:
                self.assertEqual(f.read(), data, name)
        self.assertEqual(self.wine.inet_cache_files(), [], "no copy of a product file or of list.txt")

        # The publisher changes the files, keeping their sizes: a reinstall must get the new bytes.
        root = os.path.join(self.wine.base, "nginx-root", "Lineinstall_qmra")
        for name, data in tree.items():
            tree[name] = bytes(b ^ 0x5A for b in data)
            with open(os.path.join(root.encode(), name.replace("\\", "/").encode("gbk")), "wb") as f:
                f.write(tree[name])
        self.install_and_finish()
        for name, data in tree.items():
            with open(self.local(name), "rb") as f:
                self.assertEqual(f.read(), data, name)
        self.assertEqual(self.wine.inet_cache_files(), [])


class UnsuccessfulEnds(InstallerCase):
    def check_failed_end(self, shot_name):
        self.start_installer()
        self.wine.driver("click", 1001)
        self.assertTrue(self.wait_visible(1003), "the finish button comes also after a failure")
        self.shot(shot_name)
        self.assertFalse(self.visible(1001))
        self.assertEqual(self.script(), SELF_DELETE)
        self.assertEqual(self.wine.driver("progress")[1], "progress 100 0", "the bar stays where it was")

    def test_manifest_404_keeps_the_installing_look(self):
        server = self.fault_server({})
        self.check_failed_end("state-failed-404")
        self.assertEqual([r["path"] for r in server.requests], ["/Lineinstall_qmra/list.txt"])

    def test_unreachable_server(self):
        self.check_failed_end("state-failed-unreachable")

    def test_a_failed_file_is_not_a_success(self):
        self.fault_server({"list.txt": {"body": b"ok.dll\r\nbroken.dll\r\n"}, "ok.dll": {"body": b"OK"},
                           "broken.dll": {"status": 500, "body": b"error page"}})
        self.start_installer()
        self.wine.driver("click", 1001)
        self.assertTrue(self.wait_visible(1003))
        self.assertFalse(os.path.exists(self.local("broken.dll")))
        self.assertEqual(self.script(), self.file_line("ok.dll") + SELF_DELETE, "no shortcut lines")
        self.assertFalse(os.path.exists(os.path.join(self.wine.home, "Desktop", "Qelmora.lnk")))


class HeldTarget(InstallerCase):
    """A.dll held open by another program (the product still running, a scanner) when its new version is whole."""

    def hold_while_installing(self, hold_ms):
        os.makedirs(self.dir, exist_ok=True)
        with open(self.local("a.dll"), "wb") as f:
            f.write(b"running")
        gate = threading.Event()
        self.data = os.urandom(100_000)
        server = self.fault_server({"list.txt": {"body": b"a.dll\r\n"},
                                    "a.dll": {"body": self.data, "mode": "gate", "gate": gate}})
        self.start_installer()
        self.wine.driver("click", 1001)
        deadline = time.time() + 60
        while time.time() < deadline and not server.requests[1:]:
            time.sleep(0.05)
        holder = self.wine.start(harness.QDRIVER, ["hold", INSTALL_DIR + "a.dll", str(hold_ms)], name="hold")
        self.addCleanup(harness.stop_process, holder)
        held = os.path.join(self.wine.base, "hold.out")
        while time.time() < deadline and not (os.path.exists(held) and b"held 1" in open(held, "rb").read()):
            time.sleep(0.05)
        gate.set()   # the rest of the body: the download is whole while a.dll is held
        return server, holder

    def check_installed_once(self, server):
        self.assertTrue(self.wait_visible(1003))
        with open(self.local("a.dll"), "rb") as f:
            self.assertEqual(f.read(), self.data)
        self.assertEqual(sum(1 for r in server.requests if r["path"].endswith("/a.dll")), 1, "downloaded once")
        self.assertIn(b"Qelmora.lnk", self.script(), "a complete install makes its links")

    def test_held_for_three_seconds_it_is_placed_without_a_question(self):
        server, _ = self.hold_while_installing(3000)
        self.check_installed_once(server)
        self.assertNotEqual(self.wine.driver("wait-msgbox", 500)[0], 0, "no question")

    def test_held_for_a_minute_one_question_names_it_and_retry_places_it(self):
        server, holder = self.hold_while_installing(60000)
        rc, text = self.wine.driver("wait-msgbox", 60000)
        self.assertEqual(rc, 0, "the user is asked to close the program")
        question = bytes.fromhex(text.split()[-1]).decode("gbk")
        self.assertIn(INSTALL_DIR + "a.dll", question)
        left, top, right, bottom = (int(v) for v in text.split()[2:6])
        self.wine.gdi_screenshot("held-target-question", [left, top, right, bottom])
        harness.stop_process(holder)   # the user closes the program
        self.assertEqual(self.wine.driver("dialog-click", 4)[0], 0, "重试")
        self.check_installed_once(server)
        self.assertNotEqual(self.wine.driver("wait-msgbox", 500)[0], 0, "one question")


class HonestEnds(InstallerCase):
    def test_a_server_that_goes_away_ends_the_install_soon_with_one_message(self):
        names = ["f%02d.dll" % i for i in range(30)]
        routes = {"list.txt": {"body": "\r\n".join(names).encode()}}
        for name in names:
            routes[name] = {"body": b"x" * 2000, "mode": "slow", "pieces": 2, "pause": 0.1}
        server = self.fault_server(routes)
        original = server.answer
        gone = []

        def answer(h):
            original(h)
            if h.path.endswith("f03.dll") and not gone:
                gone.append(time.time())
                threading.Thread(target=server.close, daemon=True).start()
        server.answer = answer
        self.start_installer()
        self.wine.driver("click", 1001)
        self.assertEqual(self.wine.driver("wait-msgbox", 30000)[0], 0, "the failure to reach the server is reported")
        self.assertEqual(self.wine.driver("msgbox-ok")[0], 0)
        self.assertTrue(self.wait_visible(1003, 30000))
        print("server gone to finish button: %.1f s" % (time.time() - gone[0]))
        self.assertLess(time.time() - gone[0], 30)
        self.assertNotEqual(self.wine.driver("wait-msgbox", 2000)[0], 0, "one message per run")
        self.shot("state-failed-server-lost")
        placed = [n for n in names if os.path.exists(self.local(n))]
        self.assertLessEqual(len(placed), 12, "it went after f03: no more than the eight after it were under way")
        self.assertEqual(self.script(), b"".join(self.file_line(n) for n in placed) + SELF_DELETE)
        self.assertFalse(os.path.exists(os.path.join(self.wine.home, "Desktop", "Qelmora.lnk")))

    def test_a_quit_confirmed_while_sends_fail_shows_no_message(self):
        # The server goes right after the manifest: every call for a.dll fails to send, with waits of
        # 0.5, 1, 2 and 4 s between them. The user quits meanwhile; what ends the file's calls is the
        # quit, and the user, who asked to leave, is asked nothing more.
        server = self.fault_server({"list.txt": {"body": b"a.dll\r\nb.dll\r\n"}})
        original = server.answer

        def answer(h):
            original(h)
            if h.path.endswith("list.txt"):
                threading.Thread(target=server.close, daemon=True).start()
        server.answer = answer
        self.start_installer()
        self.wine.driver("click", 1001)
        deadline = time.time() + 20
        while time.time() < deadline and not server.requests:
            time.sleep(0.05)
        time.sleep(1.0)
        self.real_click(1019)
        self.assertEqual(self.wine.driver("wait-dialog", 10000)[0], 0, "the notice comes up")
        rc, text = self.wine.driver("dialog-click-watch", 1019, 3000, timeout=30)
        self.assertEqual(rc, 0)
        self.assertEqual(text.split()[:2], ["msgbox", "0"], "no message box after the quit")
        self.assertTrue(self.wait_exit(10))
        self.assertEqual(self.script(), SELF_DELETE)
        self.assertEqual(self.leftovers(), [])

    def test_a_big_file_on_a_link_that_keeps_breaking_installs_quietly(self):
        data = os.urandom(40 * 1024 * 1024)
        server = self.fault_server({"list.txt": {"body": b"big.bin\r\n"},
                                    "big.bin": {"body": data, "etag": '"big-1"', "ranges": "yes",
                                                "break_after": 8 * 1024 * 1024}})
        self.start_installer()
        self.wine.driver("click", 1001)
        # Five 8 MiB pieces through Wine took over two minutes with three test runs on two cores.
        self.assertTrue(self.wait_visible(1003, 400000), "the finish button comes")
        self.assertNotEqual(self.wine.driver("wait-msgbox", 1000)[0], 0, "no message for the breaks")
        with open(self.local("big.bin"), "rb") as f:
            self.assertTrue(f.read() == data, "the whole file, of one version")
        sent = sum(r["sent"] for r in server.requests if r["path"].endswith("big.bin"))
        calls = sum(1 for r in server.requests if r["path"].endswith("big.bin"))
        print("40 MiB through a link that breaks every 8 MiB: %d calls, %.1f MiB sent" % (calls, sent / 2**20))
        self.assertLessEqual(sent, len(data) + 8 * 1024 * 1024)
        script = self.script()
        self.assertTrue(script.startswith(self.file_line("big.bin")))
        self.assertNotEqual(script, self.file_line("big.bin") + SELF_DELETE, "shortcut lines: a complete install")
        self.assertEqual(self.leftovers(), [])

    def test_a_click_message_for_the_hidden_install_button_starts_nothing(self):
        server = self.fault_server({"list.txt": {"body": b"a.dll\r\n"},
                                    "a.dll": {"body": b"A" * 3000, "mode": "slow", "pieces": 3, "pause": 0.3}})
        self.start_installer()
        self.wine.driver("click", 1001)
        time.sleep(0.3)
        self.wine.driver("command", 1001)
        self.wine.driver("command", 1001)
        self.assertTrue(self.wait_visible(1003))
        time.sleep(1.0)
        self.assertEqual([r["path"] for r in server.requests].count("/Lineinstall_qmra/list.txt"), 1)
        self.assertTrue(self.script().startswith(self.file_line("a.dll")))
        self.assertEqual(self.script().count(b"a.dll"), 1, "one walk wrote the script")


class LongManifest(InstallerCase):
    def test_more_than_65535_lines_drive_the_window_progress_in_full(self):
        # Lines without a dot are not fetched; each still steps the window's own bar (about 2 minutes).
        self.fault_server({"list.txt": {"body": b"\n".join(b"folder%d" % i for i in range(70_001))}})
        self.start_installer()
        self.wine.driver("click", 1001)
        deadline = time.time() + 600
        while time.time() < deadline and not self.wait_visible(1003, 20000):
            pass
        self.assertTrue(self.visible(1003), "the walk ended")
        self.assertEqual(self.wine.driver("progress")[1], "progress 70001 70001", "32-bit range and position")


class SecondStart(InstallerCase):
    """One installer per session: a second start shows the running one and ends."""

    def start_second(self):
        # "At once" is measured against a program that does nothing but start and end in the same prefix, just
        # before: on a busy machine both take longer alike.
        started = time.time()
        self.wine.driver("windows")
        reference = time.time() - started
        second = self.wine.start(harness.EXE, name="second")
        self.addCleanup(harness.stop_process, second)
        started = time.time()
        while time.time() < started + 60 and second.poll() is None:
            time.sleep(0.05)
        elapsed = time.time() - started
        print("second start ended after %.2f s (a program that only starts: %.2f s)" % (elapsed, reference))
        self.assertEqual(second.poll(), 0, "the second start ends by itself, in order")
        self.assertLess(elapsed, 8 + 3 * reference)

    def test_second_start_ends_at_once_and_the_first_installs(self):
        server = self.fault_server({"list.txt": {"body": b"a.dll\r\n"}, "a.dll": {"body": b"A"}})
        self.start_installer()
        self.start_second()
        self.assertEqual(self.wine.driver("windows")[1], "1", "one window is up")
        self.assertEqual(server.requests, [], "the second start asked nothing")
        self.assertFalse(os.path.exists(self.dir), "and touched no file")

        self.wine.driver("click", 1001)
        self.assertTrue(self.wait_visible(1003))
        with open(self.local("a.dll"), "rb") as f:
            self.assertEqual(f.read(), b"A")
        self.assertTrue(self.script().startswith(self.file_line("a.dll")))

    def test_a_minimised_first_comes_back_restored_with_its_chooser(self):
        self.fault_server({})
        self.start_installer()
        self.real_click(1020)
        self.wait_for(lambda: self.wine.driver("chooser")[1].split()[1] == "1", 10)
        self.real_click(1018)
        self.wait_for(lambda: self.wine.driver("iconic")[1] == "1", 10)
        self.assertEqual(self.wine.driver("iconic")[1], "1")
        self.start_second()
        deadline = time.time() + 5
        while time.time() < deadline and self.wine.driver("iconic")[1] != "0":
            time.sleep(0.2)
        self.assertEqual(self.wine.driver("iconic")[1], "0", "restored")
        self.assertEqual(self.wine.driver("chooser")[1].split()[1], "1", "the chooser is still there")
        self.shot("second-start-restored")

    def test_a_second_start_during_start_up_restores_the_window_once_it_is_shown(self):
        # A first start that has published its window and not shown it yet, as between its initialisation
        # and its first showing; it shows the window, minimised, only when told to.
        signal = os.path.join(self.wine.base, "show-first")
        if os.path.exists(signal):
            os.remove(signal)
        out = os.path.join(self.wine.base, "first.out")
        def read():
            if not os.path.exists(out):
                return b""
            with open(out, "rb") as f:
                return f.read()
        # Now and then a fresh Wine session on a busy machine makes no window for this stand-in ("not started:
        # window"), however often it is started again in that session; the session is then started anew. The
        # second start is made only once a window is published.
        shown_on = harness.hexed("Z:" + signal.replace("/", "\\"))
        for attempt in range(3):
            first = self.wine.start(harness.QDRIVER, ["starting-first", shown_on], name="first")
            self.proc = first
            deadline = time.time() + 60
            while time.time() < deadline and b"published" not in read() and first.poll() is None:
                time.sleep(0.05)
            if b"published" in read():
                break
            harness.stop_process(first)
            self.wine.end_session()
        self.assertIn(b"published", read(), "the first start published its window")
        server = self.fault_server({})
        second = self.wine.start(harness.EXE, name="second")
        self.addCleanup(harness.stop_process, second)
        time.sleep(1.5)
        self.assertIsNone(second.poll(), "the second start waits for the window to be shown; the first said %r" % read())
        open(signal, "w").close()
        deadline = time.time() + 15
        while time.time() < deadline and (second.poll() is None or b"restored" not in read()):
            time.sleep(0.05)
        self.assertEqual(second.poll(), 0)
        self.assertIn(b"restored 1", read(), "the window came forward, restored")
        self.assertEqual(server.requests, [])

    def test_without_a_window_to_show_the_second_start_still_ends(self):
        # A first start that holds the session's mutex but shows no window (starting, or gone astray).
        holder = self.wine.start(harness.QDRIVER, ["mutex", "Local\\QelmoraSetup", "60000"], name="mutex")
        self.proc = holder   # ended with the prefix's wineserver after the test
        out = os.path.join(self.wine.base, "mutex.out")
        deadline = time.time() + 60
        while time.time() < deadline and not (os.path.exists(out) and b"mutex 1" in open(out, "rb").read()):
            time.sleep(0.05)
        server = self.fault_server({})
        self.start_second()
        self.assertEqual(self.wine.driver("windows")[1], "0")
        self.assertEqual(server.requests, [])


class Keyboard(InstallerCase):
    def test_names_and_the_tab_order_through_the_folder_panel(self):
        server = self.fault_server({})
        self.start_installer()
        names = self.names("main")
        expected = {"window": "Qelmora 安装程序", 1001: "快速安装", 1020: "自定义安装", 1018: "最小化", 1019: "关闭",
                    1003: "立即体验", 1017: "用户许可协议"}
        for key, text in expected.items():
            self.assertEqual(names[key][0], text, key)
            # Where the system gives an accessible name (Wine's oleacc does), it is the same text.
            self.assertIn(names[key][1], (None, text), key)
        print("accessible names given:", names[1001][1] is not None)

        left, top, right, bottom = self.rect(0)
        self.wine.xdotool("mousemove", left + 20, bottom - 20)
        self.wine.xdotool("click", 1)   # the body: the window gets the keyboard, no button is pressed
        self.assertEqual(self.wait_focus("main 1001 0"), "main 1001 0", "the install button, no cue yet")
        for key, expected in (("Tab", "main 1020 1"), ("Tab", "main 1018 1"), ("Tab", "main 1019 1"),
                              ("Tab", "main 1001 1"), ("shift+Tab", "main 1019 1"), ("Tab", "main 1001 1"),
                              ("Tab", "main 1020 1")):
            self.key(key)
            self.assertEqual(self.wait_focus(expected), expected, key)
        self.key("space")   # presses the focused button: the panel opens with the folder to edit
        self.assertEqual(self.wait_focus("chooser 1021 1"), "chooser 1021 1")
        panel = self.names("chooser")
        self.assertEqual(panel[1001][0], "浏览")
        self.assertIn(panel[1021][1], (None, "安装到："), "the edit is named by its label")
        for key, expected in (("Tab", "chooser 1001 1"), ("Tab", "main 1018 1"), ("shift+Tab", "chooser 1001 1"),
                              ("shift+Tab", "chooser 1021 1"), ("shift+Tab", "main 1020 1"),
                              ("Tab", "chooser 1021 1")):
            self.key(key)
            self.assertEqual(self.wait_focus(expected), expected, key)
        self.assertEqual(server.requests, [], "no key started the install")

    def test_enter_does_nothing(self):
        server = self.fault_server({"list.txt": {"body": b""}})
        self.start_installer()
        left, top, right, bottom = self.rect(0)
        self.wine.xdotool("mousemove", left + 20, bottom - 20)
        self.wine.xdotool("click", 1)
        time.sleep(0.5)
        self.key("Return")
        time.sleep(1.5)
        self.assertIsNone(self.proc.poll(), "Enter does not close the window")
        self.assertEqual(server.requests, [], "Enter does not start the install")
        self.assertTrue(self.visible(1001))

    def test_escape_during_stalled_downloads_ends_in_order_within_two_seconds(self):
        big = os.urandom(4 * 1024 * 1024)
        stalled = ["slow%d.bin" % i for i in range(8)]
        routes = {"list.txt": {"body": b"first.dll\r\n" + "\r\n".join(stalled).encode() + b"\r\nnever.dll\r\n"},
                  "first.dll": {"body": b"FIRST"}, "never.dll": {"body": b"N"}}
        for name in stalled:
            routes[name] = harness.trickle(big)
        server = self.fault_server(routes)
        self.start_installer()
        self.real_click(1001)
        self.assertTrue(self.wait_for(lambda: os.path.exists(self.local("first.dll")), 60), "first.dll placed")
        # The slow downloads are in flight, side by side, each in a temporary file of its own. They last for
        # longer than a busy machine could take to start all eight and get here.
        in_flight = lambda: sum(1 for r in server.requests if r["path"].endswith(".bin") and r["sent"] > 0)
        downloads = lambda: [n for n in self.leftovers() if n.endswith(".bin.~qdl")]   # the script's own aside
        self.assertTrue(self.wait_for(lambda: in_flight() == 8 and len(downloads()) == 8, 60),
                        "each download goes to a temporary file of its own: %d answered, %s"
                        % (in_flight(), self.leftovers()))
        self.assertTrue(self.wait_for(lambda: self.wine.driver("progress")[1] == "progress 10 1", 10),
                        self.wine.driver("progress")[1])
        self.shot("state-installing")

        # A program that only starts and ends, timed just before: on a busy machine a key press and a process's
        # end take longer too, while a quit that waited for the slow downloads would take their 90 s.
        started = time.time()
        self.wine.driver("windows")
        reference = time.time() - started
        pressed = time.time()
        self.key("Escape")
        self.assertTrue(self.wait_exit(20), "the program ends")
        elapsed = time.time() - pressed
        print("quit took %.2f s (a program that only starts: %.2f s)" % (elapsed, reference))
        self.assertLess(elapsed, 2.0 + reference, "gone within two seconds of the quit")
        self.assertEqual(self.script(), self.file_line("first.dll") + SELF_DELETE)
        for name in stalled + ["never.dll"]:
            self.assertFalse(os.path.exists(self.local(name)), name)
        # A download still in flight is deleted while its fetcher holds it open (delete on close): the file
        # goes when the ended process's handles are closed, which the wineserver may do a moment after.
        deadline = time.time() + 3
        while self.leftovers() and time.time() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.leftovers(), [], "no half file stays")

    def test_escape_between_lines_lets_the_worker_finish_the_script(self):
        names = ["f%d.dll" % i for i in range(40)]
        routes = {"list.txt": {"body": "\r\n".join(names).encode()}}
        for i, name in enumerate(names):
            # The first lines arrive at once; the rest take four seconds each, so the quit always falls
            # between lines, however late this machine gets to it.
            pace = 0.05 if i < 4 else 1.0
            routes[name] = {"body": b"x" * 2000, "mode": "slow", "pieces": 4, "pause": pace}
        self.fault_server(routes)
        self.start_installer()
        self.real_click(1001)   # a real click also gives the window the keyboard
        deadline = time.time() + 20
        while time.time() < deadline and not os.path.exists(self.local("f1.dll")):
            time.sleep(0.05)
        self.key("Escape")
        self.assertTrue(self.wait_exit(10))
        script = self.script()
        self.assertTrue(script.endswith(SELF_DELETE))
        placed = [n for n in names if os.path.exists(self.local(n))]
        self.assertGreater(len(placed), 0)
        self.assertLess(len(placed), len(names))
        self.assertEqual(script, b"".join(self.file_line(n) for n in placed) + SELF_DELETE)


if __name__ == "__main__":
    unittest.main(verbosity=2)
