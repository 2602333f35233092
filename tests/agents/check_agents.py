#!/usr/bin/env python3
"""Drives each real agent program offline against the scripted model server and checks that its
own signals (hooks, notify, event stream) say what the agent did.

Usage: check_agents.py PROGRAMS_ENV
PROGRAMS_ENV holds "name=path" lines for claude, codex, gemini, opencode and node (scripts/agents
writes it). Every program runs in a private home, with loopback as its only network.
Prints one line per case and exits non-zero when any failed.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
from pathlib import Path

HERE = Path(__file__).resolve().parent
# Each bound is for a cold start of a 400 MB program on a slow, shared machine.
RUN_SECONDS = 180


class Sandbox:
    """A private folder tree: the home, the project, the hook log and the model server."""

    def __init__(self, programs, base):
        self.programs = programs
        base.mkdir(mode=0o700, exist_ok=True)
        self.root = Path(tempfile.mkdtemp(dir=base))
        self.home = self.root / "home"
        self.project = self.root / "project"
        self.hooks = self.root / "hooks.log"
        self.requests = self.root / "requests.log"
        for folder in (self.home, self.project):
            folder.mkdir(mode=0o700)
        self.recorder = self.root / "record"
        self.recorder.write_text(
            "#!/usr/bin/env python3\n"
            "import json, sys\n"
            "reply = sys.argv[2] if len(sys.argv) > 2 else ''\n"
            "stdin = '' if sys.stdin.isatty() else sys.stdin.read()\n"
            f"with open({str(self.hooks)!r}, 'a') as log:\n"
            "    log.write(json.dumps({'event': sys.argv[1], 'argv': sys.argv[3:], 'stdin': stdin}) + '\\n')\n"
            "sys.stdout.write(reply)\n"
        )
        self.recorder.chmod(0o700)
        port_file = self.root / "port"
        self.server = subprocess.Popen(
            [sys.executable, str(HERE / "model_server.py"), str(port_file), str(self.requests)]
        )
        deadline = time.monotonic() + 30
        while not port_file.exists():
            if time.monotonic() > deadline or self.server.poll() is not None:
                raise RuntimeError("the scripted model server did not start")
            time.sleep(0.05)
        self.port = int(port_file.read_text())
        self.base_url = f"http://127.0.0.1:{self.port}"

    def close(self):
        self.server.terminate()
        self.server.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def hook(self, event, reply=""):
        """A command line for a hook that records `event` and prints `reply`."""
        return f"{self.recorder} {event} '{reply}'"

    def events(self):
        if not self.hooks.exists():
            return []
        return [json.loads(line) for line in self.hooks.read_text().splitlines()]

    def event_inputs(self, name):
        return [json.loads(e["stdin"]) for e in self.events() if e["event"] == name and e["stdin"]]

    def environment(self, **extra):
        # The cached Node.js comes first: Debian 12's is too old for Gemini CLI.
        node_folder = str(Path(self.programs["node"]).parent)
        env = {
            "HOME": str(self.home),
            "PATH": node_folder + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_DATA_HOME": str(self.home / ".local/share"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_STATE_HOME": str(self.home / ".local/state"),
        }
        env.update(extra)
        return env

    def run(self, argv, env):
        return subprocess.run(argv, cwd=self.project, env=env, capture_output=True, text=True,
                              timeout=RUN_SECONDS, stdin=subprocess.DEVNULL)


def claude_settings(box, permission_reply):
    hook = lambda event, reply="": [{"matcher": "*", "hooks": [{"type": "command", "command": box.hook(event, reply)}]}]
    return json.dumps({
        "permissions": {"defaultMode": "default"},
        "hooks": {
            "Stop": hook("Stop"),
            "SessionEnd": hook("SessionEnd"),
            "PostToolUse": hook("PostToolUse"),
            "PermissionRequest": hook("PermissionRequest", permission_reply),
        },
    })


def claude_decision(behavior):
    decision = {"behavior": behavior}
    if behavior == "deny":
        decision["message"] = "Denied from the phone."
    return json.dumps({"hookSpecificOutput": {"hookEventName": "PermissionRequest", "decision": decision}})


def run_claude(box, prompt, behavior):
    env = box.environment(ANTHROPIC_BASE_URL=box.base_url, ANTHROPIC_API_KEY="sk-scripted",
                          CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC="1")
    return box.run([box.programs["claude"], "-p", prompt, "--settings",
                    claude_settings(box, claude_decision(behavior))], env)


def check_claude_finished(box):
    out = run_claude(box, "say hi", "allow")
    stops = box.event_inputs("Stop")
    expect(out.returncode == 0 and "Hello from the scripted model." in out.stdout, "claude printed the reply", out)
    expect(stops and stops[-1].get("last_assistant_message") == "Hello from the scripted model.",
           "Stop carried last_assistant_message", out)
    expect(box.event_inputs("SessionEnd"), "SessionEnd fired", out)


def check_claude_permission(box, behavior):
    marker = box.project / "ran"
    out = run_claude(box, f"RUN: touch {marker}", behavior)
    asks = box.event_inputs("PermissionRequest")
    expect(asks and asks[0].get("tool_name") == "Bash"
           and asks[0].get("tool_input", {}).get("command") == f"touch {marker}",
           "PermissionRequest carried the command", out)
    expect(marker.exists() == (behavior == "allow"), f"the command ran only when allowed ({behavior})", out)


def check_codex_notify(box):
    codex_home = box.root / "codex"
    codex_home.mkdir(mode=0o700)
    env = box.environment(CODEX_HOME=str(codex_home), SCRIPTED_KEY="sk-scripted")
    provider = "model_providers.scripted"
    argv = [box.programs["codex"], "exec", "--skip-git-repo-check",
            "-c", "model_provider=scripted", "-c", f"{provider}.name=scripted",
            "-c", f"{provider}.base_url={box.base_url}/v1", "-c", f"{provider}.wire_api=responses",
            "-c", f"{provider}.env_key=SCRIPTED_KEY", "-c", "model=scripted",
            "-c", f'notify=["{box.recorder}","notify",""]', "say hi"]
    out = box.run(argv, env)
    notes = [json.loads(e["argv"][-1]) for e in box.events() if e["event"] == "notify"]
    expect(out.returncode == 0 and "Hello from the scripted model." in out.stdout, "codex printed the reply", out)
    expect(notes and notes[-1].get("type") == "agent-turn-complete"
           and notes[-1].get("last-assistant-message") == "Hello from the scripted model.",
           "notify carried agent-turn-complete with last-assistant-message", out)


def check_gemini_after_agent(box):
    settings_folder = box.root / "gemini-settings"
    settings_folder.mkdir(mode=0o700)
    settings = settings_folder / "settings.json"
    hook = lambda event: [{"hooks": [{"type": "command", "command": box.hook(event), "timeout": 30000}]}]
    settings.write_text(json.dumps({
        "security": {"auth": {"selectedType": "gemini-api-key"}, "folderTrust": {"enabled": False}},
        "hooks": {"AfterAgent": hook("AfterAgent"), "SessionStart": hook("SessionStart")},
    }))
    env = box.environment(GEMINI_API_KEY="scripted", GOOGLE_GEMINI_BASE_URL=box.base_url,
                          GEMINI_CLI_SYSTEM_SETTINGS_PATH=str(settings))
    out = box.run([box.programs["gemini"], "-p", "say hi"], env)
    after = box.event_inputs("AfterAgent")
    expect(out.returncode == 0 and "Hello from the scripted model." in out.stdout, "gemini printed the reply", out)
    expect(after and after[-1].get("prompt_response") == "Hello from the scripted model.",
           "AfterAgent carried prompt_response", out)


def opencode_environment(box):
    config = {
        "provider": {"scripted": {"npm": "@ai-sdk/openai-compatible",
                                  "options": {"baseURL": box.base_url + "/v1", "apiKey": "sk-scripted"},
                                  "models": {"scripted": {"tool_call": True}}}},
        "model": "scripted/scripted", "small_model": "scripted/scripted", "permission": {"bash": "ask"},
    }
    return box.environment(OPENCODE_CONFIG_CONTENT=json.dumps(config), OPENCODE_DISABLE_MODELS_FETCH="1",
                           OPENCODE_DISABLE_AUTOUPDATE="1", OPENCODE_DISABLE_LSP_DOWNLOAD="1")


def check_opencode_run(box):
    out = box.run([box.programs["opencode"], "run", "say hi"], opencode_environment(box))
    expect(out.returncode == 0 and "Hello from the scripted model." in out.stdout, "opencode run printed the reply", out)


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def check_opencode_permission(box):
    """The local server's event stream asks; its reply call answers, never keystrokes."""
    port = free_port()
    server = subprocess.Popen([box.programs["opencode"], "serve", "--port", str(port), "--hostname", "127.0.0.1"],
                              cwd=box.project, env=opencode_environment(box), stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    url = f"http://127.0.0.1:{port}"
    marker = box.project / "ran"
    events = []
    try:
        deadline = time.monotonic() + RUN_SECONDS
        while True:
            try:
                urllib.request.urlopen(url + "/doc", timeout=5).read()
                break
            except OSError:
                if time.monotonic() > deadline or server.poll() is not None:
                    return expect(False, "opencode serve answered /doc", None)
                time.sleep(0.2)
        stream = urllib.request.urlopen(url + "/event", timeout=RUN_SECONDS)
        session = post(url + "/session", {})["id"]
        threading.Thread(target=post, daemon=True, args=(
            f"{url}/session/{session}/message", {"parts": [{"type": "text", "text": f"RUN: touch {marker}"}]})).start()
        for raw in stream:
            line = raw.decode().strip()
            if not line.startswith("data:"):
                continue
            event = json.loads(line[5:])
            events.append(event.get("type"))
            props = event.get("properties", {})
            if event.get("type") == "permission.asked":
                expect(props.get("sessionID") == session and props.get("metadata", {}).get("command") == f"touch {marker}",
                       "permission.asked carried the session and the command", None)
                post(f"{url}/permission/{props['id']}/reply", {"reply": "once"})
            if event.get("type") == "session.idle" and props.get("sessionID") == session:
                break
        expect("permission.replied" in events, "permission.replied followed the reply", None)
        expect(marker.exists(), "the command ran once allowed through the reply call", None)
    finally:
        os.killpg(server.pid, 15)
        server.wait()


def post(url, body):
    request = urllib.request.Request(url, data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=RUN_SECONDS) as reply:
        text = reply.read()
    return json.loads(text) if text else None


failures = []


def expect(condition, what, out):
    print(("  ok    " if condition else "  FAIL  ") + what)
    if not condition:
        failures.append(what)
        if out is not None:
            print("        stdout: " + out.stdout[-800:].replace("\n", "\n        "))
            print("        stderr: " + out.stderr[-800:].replace("\n", "\n        "))


CASES = [
    ("claude: a finished turn", check_claude_finished),
    ("claude: a command allowed by the PermissionRequest hook", lambda box: check_claude_permission(box, "allow")),
    ("claude: a command denied by the PermissionRequest hook", lambda box: check_claude_permission(box, "deny")),
    ("codex: notify on a finished turn", check_codex_notify),
    ("gemini: AfterAgent on a finished turn", check_gemini_after_agent),
    ("opencode: a finished run", check_opencode_run),
    ("opencode: a permission answered through the local server", check_opencode_permission),
]


def main():
    programs = dict(line.split("=", 1) for line in Path(sys.argv[1]).read_text().split())
    only = sys.argv[2:]
    for name, case in CASES:
        if only and not any(word in name for word in only):
            continue
        print(name)
        # Gemini CLI refuses a settings file below any folder others can write, /tmp included,
        # so the sandboxes live in the cache folder beside the programs.
        box = Sandbox(programs, Path(sys.argv[1]).parent / "runs")
        try:
            case(box)
        except Exception as error:  # a case that breaks is a failed case, and the others still run
            expect(False, f"{name}: {type(error).__name__}: {error}", None)
        finally:
            box.close()
    print("real agents: " + ("all cases passed" if not failures else f"{len(failures)} checks failed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
