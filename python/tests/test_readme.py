"""The README's Python example runs as printed, from a folder that sees examples/, and says what
the README says it does."""
import os
import re
import subprocess
import sys

from conftest import EXAMPLES, ROOT


def test_readme_example_runs(tmp_path):
    readme = (ROOT / "README.md").read_text()
    blocks = re.findall(r"```python\n(.*?)```\n", readme, re.S)
    assert blocks, "the README has a Python example"
    code = blocks[0]
    assert len(code.splitlines()) <= 5
    os.symlink(EXAMPLES, tmp_path / "examples")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    ran = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, env=env,
                         capture_output=True, text=True)
    assert ran.returncode == 0, ran.stderr
    first = ran.stdout.splitlines()[0].split()
    assert first[0] == "6" and int(first[1]) > 0
    assert (tmp_path / "part.fasta").read_text().startswith(">")
    assert "CLUSTAL" in ran.stdout
