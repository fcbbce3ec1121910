#!/usr/bin/env python3
# Makes the content-check fixtures with real encoders: Debian's gzip, zip and lame programs and
# Python's gzip, zipfile and wave modules.  Damaged forms are cut or changed from these by the tests.
import gzip
import os
import random
import shutil
import subprocess
import sys
import wave
import zipfile

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
os.chdir(out)


def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)


def run(*args, stdin=None):
    subprocess.run(args, check=True, input=stdin)


# gzip: a compressible text of several input blocks, an incompressible body, two members, a name.
text = b''.join(b'line %06d of the gzip fixture, some words to compress\n' % i for i in range(6000))
write('text.txt', text)
rng = random.Random(19)
noise = bytes(rng.getrandbits(8) for _ in range(100000))
write('noise.bin', noise)
for name in ('text.txt', 'noise.bin'):
    with open(name + '.gz', 'wb') as f:
        subprocess.run(['gzip', '-9', '-n', '-c', name], check=True, stdout=f)
write('first.txt', b'first member\n')
write('second.txt', b'second member\n')
with open('two.gz', 'wb') as f:
    for name in ('first.txt', 'second.txt'):
        f.write(subprocess.run(['gzip', '-n', '-c', name], check=True, stdout=subprocess.PIPE).stdout)
with open('named.gz', 'wb') as f:
    with gzip.GzipFile(filename='named.txt', mode='wb', fileobj=f, mtime=0) as g:
        g.write(b'a member with its file name in the header\n')

# zip: folder, empty file, dated files, archive comment.
with zipfile.ZipFile('plain.zip', 'w') as z:
    # The comment holds an end record's signature whose comment would run past the archive's end.
    z.comment = b'note PK\x05\x06' + b'\x00' * 16 + b'\xff\xff' + b' end of the comment'
    z.writestr(zipfile.ZipInfo('docs/', (2021, 3, 4, 5, 6, 8)), b'')
    z.writestr(zipfile.ZipInfo('docs/readme.txt', (2021, 3, 4, 5, 6, 8)), b'read me\n' * 20)
    z.writestr(zipfile.ZipInfo('empty.txt', (2020, 12, 31, 23, 59, 58)), b'')
    info = zipfile.ZipInfo('data.bin', (1999, 1, 2, 3, 4, 6))
    info.compress_type = zipfile.ZIP_DEFLATED
    z.writestr(info, text[:5000])
# A directory larger than the end search: it starts in an earlier part of a split download.
with zipfile.ZipFile('many.zip', 'w') as z:
    for i in range(400):
        z.writestr(zipfile.ZipInfo('folder/file_%04d.dat' % i, (2010, 6, 7, 8, 9, 10)), noise[i * 50:i * 50 + 50])
# The zip program: an archive comment from standard input, and the forced ZIP64 form.
os.makedirs('cli', exist_ok=True)
write('cli/a.txt', b'alpha\n')
write('cli/b.txt', b'beta beta\n')
run('zip', '-q', '-X', '-z', 'cli.zip', 'cli/a.txt', 'cli/b.txt', stdin=b'made by zip\n.\n')
run('zip', '-q', '-X', '-fz', 'z64.zip', 'cli/a.txt')
shutil.rmtree('cli')

# WAV: 8000 Hz, 16 bits, mono, 3 seconds; and 44100 Hz stereo, 1.5 seconds.
for name, rate, channels, seconds in (('mono.wav', 8000, 1, 3), ('stereo.wav', 44100, 2, 1.5)):
    with wave.open(name, 'wb') as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b'\x01\x00' * int(rate * channels * seconds))

# MP3 from lame: ID3 version 1 tags with a listed genre and with genre 0, and no tag at all.
run('lame', '--quiet', '--id3v1-only', '--tt', 'Real Title', '--ta', 'Real Artist', '--tl', 'Real Album',
    '--ty', '2004', '--tg', '17', 'mono.wav', 'tagged.mp3')
run('lame', '--quiet', '--id3v1-only', '--tt', 'Blues Song', '--tg', '0', 'mono.wav', 'genre0.mp3')
run('lame', '--quiet', 'mono.wav', 'untagged.mp3')
