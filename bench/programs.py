"""What bench/run and bench/calls share: the programs they run, the peers
they build from the corpus (our package, the NSIS installer), the Wine bench
they run them on, and the check that a run left exactly the corpus behind."""
import hashlib
import os
import re
import subprocess

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
WINE = "/usr/lib/wine/wine64"
PROGRAMS = {
    "builder": "builder/vellox-sfx", "stub32": "win32/stub32.exe", "stub64": "win64/stub64.exe",
    "floor": "win64/bench/floor.exe", "one_window": "win64/bench/one_window.exe",
    "start_watch": "win64/bench/start_watch.exe", "call_costs": "win64/bench/call_costs.exe",
    "native": "bench/native/extract_native",
    "same_template": "win64/bench/same_template.exe",
    "password_driver": "win64/bench/password_driver.exe",
    "cng_costs": "win64/bench/cng_costs.exe", "cng_costs32": "win32/bench/cng_costs.exe",
}
# The variable that hands the bench's password to the builder and to the
# password driver (windows/password_driver.cpp): never a command line.
PASSWORD_VARIABLE = "VELLOX_BENCH_PASSWORD"


class BenchError(Exception):
    pass


def format_constant(header, name):
    """A constant of the package format, from the header of format/ that the
    stub and the builder include (`ZIP_SIGNATURE_SIZE = 4,`)."""
    with open(os.path.join(ROOT, "format", header)) as text:
        return int(re.search(rf"\b{name} = (\d+)", text.read()).group(1))


def find_programs(build):
    """Key -> path of every program in PROGRAMS, built into `build`."""
    found = {}
    for key, relative in PROGRAMS.items():
        path = os.path.join(build, relative)
        if not os.path.exists(path):
            raise BenchError(f"{path} is missing: build the project into {build} first")
        found[key] = path
    return found


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def win32_available():
    """Whether the 32-bit Wine bench runs here (scripts/wine32-check)."""
    return subprocess.run([os.path.join(ROOT, "scripts", "wine32-check")], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def start_wine(build, width="win64"):
    """Starts the Wine bench of `build` (server, services, desktop keeper) and returns the
    environment scripts/wine-env sets up for its prefix: the 64-bit one, or
    with `width` "win32" the 32-bit one, where WINE hands i686 programs to
    the 32-bit Wine."""
    environment = dict(os.environ, VELLOX_BUILD=build, VELLOX_WINE=width)
    subprocess.run([os.path.join(ROOT, "scripts", "wine-bench"), "start"], check=True, env=environment,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    output = subprocess.run(["bash", "-c", f'. "{ROOT}/scripts/wine-env" && env -0'],
                            env=environment, check=True, capture_output=True).stdout
    return dict(item.split("=", 1) for item in output.decode().split("\0") if "=" in item)


def build_package(builder, stub, source, package, password=None):
    """Our package of `source` (a ZIP archive, or a folder that the builder
    zips itself), overwriting without asking, as a packager makes one for an
    unattended run; with `password`, its files encrypted with the builder's
    default, AES-256."""
    command = [builder, "build", "-o", package, "--stub", stub, "--overwrite"]
    environment = None
    if password is not None:
        command += ["--password-env", PASSWORD_VARIABLE]
        environment = dict(os.environ, **{PASSWORD_VARIABLE: password})
    subprocess.run(command + [source], check=True, stdout=subprocess.DEVNULL, env=environment)


def build_nsis(source, installer, target="amd64-unicode"):
    """A silent NSIS installer (64-bit, or 32-bit with `target`
    "x86-unicode"; Unicode, zlib as NSIS applies it, file by file) of every
    file under `source`; its script lies beside it. Run it
    as `installer /S /D=FOLDER` (the folder last and unquoted). It creates
    the folders of the files it writes, so an empty folder would be lost: the
    corpus has none."""
    script = os.path.splitext(installer)[0] + ".nsi"
    with open(script, "w") as out:
        out.write("\n".join([
            "Unicode true",
            f"Target {target}",
            "SetCompressor /FINAL zlib",
            "SilentInstall silent",
            "RequestExecutionLevel user",
            f'OutFile "{installer}"',
            'InstallDir "$TEMP\\vellox-bench"',
            "Section",
            'SetOutPath "$INSTDIR"',
            f'File /r "{source}/*"',
            "SectionEnd",
            "",
        ]))
    result = subprocess.run(["makensis", "-V2", "-WX", script], stdin=subprocess.DEVNULL,
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise BenchError(f"makensis {script} failed: {(result.stdout + result.stderr).strip()[-400:]}")


def nsis_command(installer, out):
    return [WINE, installer, "/S", "/D=" + windows_path(out)]


def digest_tree(folder):
    """Relative path -> SHA-1 of every file under `folder`."""
    digests = {}
    for current, folders, files in os.walk(folder):
        for name in files:
            path = os.path.join(current, name)
            hasher = hashlib.sha1()
            with open(path, "rb") as data:
                while chunk := data.read(1 << 20):
                    hasher.update(chunk)
            digests[os.path.relpath(path, folder)] = hasher.hexdigest()
    return digests


def check_output(tool, case, expected, folder):
    found = digest_tree(folder)
    if found != expected:
        missing = sorted(set(expected) - set(found))[:3]
        extra = sorted(set(found) - set(expected))[:3]
        wrong = sorted(n for n in set(found) & set(expected) if found[n] != expected[n])[:3]
        raise BenchError(f"{tool} on {case}: output differs from the corpus "
                         f"(missing {missing}, unexpected {extra}, different {wrong})")
