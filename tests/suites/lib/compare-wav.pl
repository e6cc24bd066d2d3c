#!/usr/bin/perl
# compare-wav.pl A B: the samples of two 32-bit float WAV files compared, every channel, bit for bit.
# Prints "frames FA FB differing D first F max M peak P": the frames of each file, how many samples
# differ in their bits over the frames both have (D; F is the first such sample's index, -1 when
# none), the largest difference and B's peak. A file that is not 32-bit float WAV is an error.
use strict;
use warnings;

sub samples {
  my ($path) = @_;
  open(my $f, "<:raw", $path) or die "$path: $!\n";
  local $/;
  my $d = <$f>;
  close $f;
  die "$path: not a WAV file\n" unless length $d >= 12 && substr($d, 0, 4) eq "RIFF" && substr($d, 8, 4) eq "WAVE";
  my ($pos, $format, $channels, $bits) = (12, 0, 0, 0);
  while ($pos + 8 <= length $d) {
    my ($id, $size) = (substr($d, $pos, 4), unpack("V", substr($d, $pos + 4, 4)));
    if ($id eq "fmt ") {
      ($format, $channels) = unpack("vv", substr($d, $pos + 8, 4));
      $bits = unpack("v", substr($d, $pos + 22, 2));
    } elsif ($id eq "data") {
      die "$path: not 32-bit float\n" unless ($format == 3 || $format == 0xFFFE) && $bits == 32 && $channels > 0;
      my $body = substr($d, $pos + 8, $size);
      return ($channels, [unpack("V*", $body)], [unpack("f<*", $body)]);
    }
    $pos += 8 + $size + ($size % 2);
  }
  die "$path: no data\n";
}

die "usage: compare-wav.pl A B\n" unless @ARGV == 2;
my ($ca, $abits, $a) = samples($ARGV[0]);
my ($cb, $bbits, $b) = samples($ARGV[1]);
die "$ARGV[0] has $ca channels, $ARGV[1] $cb\n" unless $ca == $cb;
my $n = @$a < @$b ? @$a : @$b;
my ($diff, $first, $max, $peak) = (0, -1, 0, 0);
for my $i (0 .. $n - 1) {
  if ($abits->[$i] != $bbits->[$i]) { $diff++; $first = $i if $first < 0; }
  my $d = abs($a->[$i] - $b->[$i]);
  $max = $d if $d > $max;
  $peak = abs($b->[$i]) if abs($b->[$i]) > $peak;
}
printf "frames %d %d differing %d first %d max %.3g peak %.4f\n", @$a / $ca, @$b / $cb, $diff, $first, $max, $peak;
