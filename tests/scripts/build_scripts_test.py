#!/usr/bin/env python3
"""The build scripts' first decisions, on a copy of scripts/ whose set-up and cmake are stubs:
what scripts/run does without a display, and the job count each script builds with."""
import os
import shutil
import subprocess
import tempfile
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts')

# Each stub notes its call in $STUB_LOG. The set-up ends with $STUB_SETUP_STATUS; cmake
# configures happily and ends a build with 1, so no script gets further than its first build.
SETUP_STUB = '#!/bin/sh\necho setup >>"$STUB_LOG"\nexit "${STUB_SETUP_STATUS:-0}"\n'
CHECK_STUB = '#!/bin/sh\nexit 0\n'
CMAKE_STUB = '''#!/bin/sh
echo "cmake $*" >>"$STUB_LOG"
case " $* " in *" --build "*) exit 1 ;; esac
exit 0
'''


def nproc():
    return int(subprocess.run(['nproc'], capture_output=True, text=True, check=True).stdout)


class Tree:
    """A temporary copy of scripts/ with stubbed set-up, layer check and cmake."""

    def __enter__(self):
        self.dir = tempfile.TemporaryDirectory()
        root = self.dir.name
        shutil.copytree(SCRIPTS, os.path.join(root, 'scripts'))
        for name, text in (('scripts/setup', SETUP_STUB), ('scripts/check-layers', CHECK_STUB),
                           ('bin/cmake', CMAKE_STUB)):
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w') as f:
                f.write(text)
            os.chmod(path, 0o755)
        self.log = os.path.join(root, 'stub.log')
        open(self.log, 'w').close()
        return self

    def __exit__(self, *exc):
        self.dir.cleanup()

    def run(self, script, args=(), env=None, drop=()):
        e = {k: v for k, v in os.environ.items() if k not in drop and k != 'KV_JOBS'}
        e['PATH'] = os.path.join(self.dir.name, 'bin') + os.pathsep + e.get('PATH', '')
        e['STUB_LOG'] = self.log
        e['STRESS_RUNS'] = 'asan:ptp'
        e.update(env or {})
        done = subprocess.run([os.path.join(self.dir.name, 'scripts', script), *args], env=e,
                              capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=120)
        with open(self.log) as f:
            calls = f.read().splitlines()
        return done, calls


def build_jobs(calls):
    """The -j value of the first cmake --build, or None when nothing was built."""
    for call in calls:
        words = call.split()
        if '--build' in words and '-j' in words:
            return words[words.index('-j') + 1]
    return None


class RunWithoutDisplay(unittest.TestCase):
    def test_without_a_display_it_says_so_and_stops_unless_asked_for_screenshots(self):
        cases = [
            # (what, environment, arguments, drop, stops with the message)
            ('no display', {}, [], ('DISPLAY', 'WAYLAND_DISPLAY'), True),
            ('an empty DISPLAY', {'DISPLAY': ''}, [], ('WAYLAND_DISPLAY',), True),
            ('no display, screenshots', {}, ['--screenshot', 'shots'], ('DISPLAY', 'WAYLAND_DISPLAY'), False),
            ('a display', {'DISPLAY': ':99'}, [], (), False),
        ]
        for what, env, args, drop, stops in cases:
            with self.subTest(what), Tree() as tree:
                # A set-up that fails ends the run where it would start building.
                done, calls = tree.run('run', args, dict(env, STUB_SETUP_STATUS='7'), drop)
                if stops:
                    self.assertNotEqual(done.returncode, 0)
                    self.assertIn('no display', done.stderr)
                    self.assertIn('--screenshot', done.stderr)
                    self.assertEqual(calls, [], 'nothing set up or built for a viewer nobody could see')
                else:
                    self.assertEqual(done.returncode, 7, done.stderr)
                    self.assertEqual(calls, ['setup'])
                    self.assertNotIn('no display', done.stderr)


class JobCount(unittest.TestCase):
    SCRIPTS = [('run', ['--screenshot', 'shots']), ('test', []), ('stress', []), ('bench', []), ('fuzz', ['--list'])]

    def test_each_build_takes_KV_JOBS_or_one_job_per_core(self):
        cores = nproc()
        for script, args in self.SCRIPTS:
            for what, env, want in (('unset', {}, str(cores)), ('set', {'KV_JOBS': str(cores + 1)}, str(cores + 1)),
                                    ('one', {'KV_JOBS': '1'}, '1')):
                with self.subTest(script=script, kv_jobs=what), Tree() as tree:
                    done, calls = tree.run(script, args, env)
                    self.assertNotEqual(done.returncode, 0, 'the stub build fails')
                    self.assertEqual(build_jobs(calls), want, f'{calls}\n{done.stderr}')

    def test_a_job_count_that_is_no_number_is_refused_before_anything_is_built(self):
        for script, args in self.SCRIPTS:
            for value in ('0', 'many', '-3', '2x'):
                with self.subTest(script=script, kv_jobs=value), Tree() as tree:
                    done, calls = tree.run(script, args, {'KV_JOBS': value})
                    self.assertNotEqual(done.returncode, 0)
                    self.assertIn(f'KV_JOBS="{value}"', done.stderr)
                    self.assertIsNone(build_jobs(calls), calls)


if __name__ == '__main__':
    unittest.main()
