// engine/CMp3Format.cpp
#include "engine/CMp3Format.h"
#include "foundation/GlobalErrorLog.h"
#include <cstring>

namespace {

// The ID3v1 list with the common extensions, 0 "Blues" to 125 "Dance Hall".
const char* const kGenres[] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal",
    "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip",
    "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk",
    "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk",
    "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi",
    "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk",
    "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass",
    "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock",
    "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music",
    "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba",
    "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo",
    "A capella", "Euro-House", "Dance Hall"};

// A fixed-width field up to its first NUL; control characters become blanks, as the text goes
// into the description shown in lists.
CString Field(const BYTE* p, int width)
{
    int n = 0;
    while (n < width && p[n])
        ++n;
    CString text(reinterpret_cast<const char*>(p), n);
    for (int i = 0; i < text.GetLength(); ++i)
        if ((unsigned char)text[i] < 0x20)
            text.SetAt(i, ' ');
    return text;
}

} // namespace

CMp3Format::CMp3Format()
{
    std::memset(tag, 0, sizeof(tag));
    std::memset(year, 0, sizeof(year));
}

const char* CMp3Format::GenreName(int number)
{
    if (number < 1 || number >= (int)(sizeof(kGenres) / sizeof(kGenres[0])))
        return NULL;
    return kGenres[number];
}

int CMp3Format::GetID3Tag(const BYTE* bytes)
{
    try {
        std::memcpy(tag, bytes, sizeof(tag));
        if (std::memcmp(tag, "TAG", 3) != 0)
            return 1;
        title = Field(tag + 3, 30);
        artist = Field(tag + 33, 30);
        album = Field(tag + 63, 30);
        CString y = Field(tag + 93, 4);
        lstrcpynA(year, y, sizeof(year));
        const char* name = GenreName(tag[127]);
        genre = name ? name : "";
        return 0;
    } catch (...) {
        LogError("Unknown exception during CMp3Format::GetID3Tag(), lastError %ld\r\n", (long)GetLastError());
        return 1;
    }
}

void CMp3Format::LogError(const char* format, long value)
{
    CString line;
    line.Format(format, value);
    GlobalErrorLog().Write(line, 1);
}
