# Draws every picture in imgs/ (button arrows, keyboard pictogram, window icon, logo, toggle switch); run `make images`.
#
# Plain Tcl 8.6, no Tk and no display: shapes are rasterised here with 4x4 supersampling and the
# files are encoded by hand (PNG through Tcl's built-in zlib, GIF with our own LZW coder, ICO as a
# container around PNG payloads). The output is byte-for-byte the same on every run.

set root [file dirname [file dirname [file normalize [info script]]]]
set outdir [file join $root imgs]
file mkdir $outdir

# The button pictures sit on steelblue buttons; GIF has only on/off transparency, so partly covered
# edge pixels are blended against the button colour instead of being cut off jaggedly.
set buttonBlue #4682B4

# ---------------------------------------------------------------------------------------------------
# Raster: pixels are premultiplied {r g b a} in 0..1, row-major.

proc new_image {name w h {bg {}}} {
    global img
    set img($name,w) $w
    set img($name,h) $h
    set px [expr {$bg eq "" ? {0.0 0.0 0.0 0.0} : [concat [rgb $bg] 1.0]}]
    set img($name,px) [lrepeat [expr {$w * $h}] $px]
}

proc rgb {hex} {
    scan $hex #%2x%2x%2x r g b
    list [expr {$r / 255.0}] [expr {$g / 255.0}] [expr {$b / 255.0}]
}

proc in_poly {pts x y} {
    set inside 0
    set jx [lindex $pts end-1]
    set jy [lindex $pts end]
    foreach {ix iy} $pts {
        if {(($iy > $y) != ($jy > $y))
                && ($x < ($jx - $ix) * ($y - $iy) / double($jy - $iy) + $ix)} {
            set inside [expr {!$inside}]
        }
        set jx $ix
        set jy $iy
    }
    return $inside
}

# Shapes:  rect x0 y0 x1 y1 | poly {x y ...} | ellipse cx cy rx ry
#          ering cx cy rxOut ryOut rxIn ryIn ?xmin?   (elliptic ring, optionally only right of xmin)
#          capsule x0 y0 x1 y1 r                      (thick segment with round ends; a circle if the ends meet)
#          rrect x0 y0 x1 y1 r                        (rounded rectangle)
proc inside {shape x y} {
    lassign $shape kind a b c d e f g
    switch -- $kind {
        rect {
            return [expr {$x >= $a && $x < $c && $y >= $b && $y < $d}]
        }
        poly {
            return [in_poly $a $x $y]
        }
        ellipse {
            return [expr {(($x - $a) / $c) ** 2 + (($y - $b) / $d) ** 2 <= 1.0}]
        }
        ering {
            if {$g ne "" && $x < $g} { return 0 }
            set dx [expr {$x - $a}]
            set dy [expr {$y - $b}]
            return [expr {($dx / $c) ** 2 + ($dy / $d) ** 2 <= 1.0
                          && ($dx / $e) ** 2 + ($dy / $f) ** 2 > 1.0}]
        }
        capsule {
            set vx [expr {$c - $a}]
            set vy [expr {$d - $b}]
            set len2 [expr {$vx * $vx + $vy * $vy}]
            set t [expr {$len2 == 0 ? 0.0 : (($x - $a) * $vx + ($y - $b) * $vy) / double($len2)}]
            set t [expr {max(0.0, min(1.0, $t))}]
            set px [expr {$a + $t * $vx - $x}]
            set py [expr {$b + $t * $vy - $y}]
            return [expr {$px * $px + $py * $py <= $e * $e}]
        }
        rrect {
            set cx [expr {max($a + $e, min($c - $e, $x))}]
            set cy [expr {max($b + $e, min($d - $e, $y))}]
            return [expr {$x >= $a && $x <= $c && $y >= $b && $y <= $d
                          && ($x - $cx) ** 2 + ($y - $cy) ** 2 <= $e * $e}]
        }
    }
    error "unknown shape $kind"
}

proc bbox {shape} {
    lassign $shape kind a b c d e
    switch -- $kind {
        rect - rrect { return [list $a $b $c $d] }
        poly {
            set xs {}; set ys {}
            foreach {x y} $a { lappend xs $x; lappend ys $y }
            return [list [tcl::mathfunc::min {*}$xs] [tcl::mathfunc::min {*}$ys] \
                         [tcl::mathfunc::max {*}$xs] [tcl::mathfunc::max {*}$ys]]
        }
        ellipse - ering { return [list [expr {$a - $c}] [expr {$b - $d}] [expr {$a + $c}] [expr {$b + $d}]] }
        capsule {
            return [list [expr {min($a, $c) - $e}] [expr {min($b, $d) - $e}] \
                         [expr {max($a, $c) + $e}] [expr {max($b, $d) + $e}]]
        }
    }
}

# Paints the union of `shapes` minus the union of `holes` in one colour, so that shapes meeting
# edge to edge leave no anti-aliasing seam between them.
proc fill {name colour shapes {holes {}} {opacity 1.0}} {
    global img
    set w $img($name,w)
    set h $img($name,h)
    lassign [rgb $colour] cr cg cb
    set x0 $w; set y0 $h; set x1 0; set y1 0
    foreach s $shapes {
        lassign [bbox $s] a b c d
        set x0 [expr {min($x0, int(floor($a)))}]
        set y0 [expr {min($y0, int(floor($b)))}]
        set x1 [expr {max($x1, int(ceil($c)))}]
        set y1 [expr {max($y1, int(ceil($d)))}]
    }
    set x0 [expr {max($x0, 0)}]; set y0 [expr {max($y0, 0)}]
    set x1 [expr {min($x1, $w - 1)}]; set y1 [expr {min($y1, $h - 1)}]
    for {set py $y0} {$py <= $y1} {incr py} {
        for {set px $x0} {$px <= $x1} {incr px} {
            set hits 0
            foreach oy {0.125 0.375 0.625 0.875} {
                set sy [expr {$py + $oy}]
                foreach ox {0.125 0.375 0.625 0.875} {
                    set sx [expr {$px + $ox}]
                    set in 0
                    foreach s $shapes { if {[inside $s $sx $sy]} { set in 1; break } }
                    if {$in} {
                        foreach s $holes { if {[inside $s $sx $sy]} { set in 0; break } }
                    }
                    incr hits $in
                }
            }
            if {$hits == 0} continue
            set al [expr {$opacity * $hits / 16.0}]
            set i [expr {$py * $w + $px}]
            lassign [lindex $img($name,px) $i] dr dg db da
            set k [expr {1.0 - $al}]
            lset img($name,px) $i [list [expr {$cr * $al + $dr * $k}] [expr {$cg * $al + $dg * $k}] \
                                        [expr {$cb * $al + $db * $k}] [expr {$al + $da * $k}]]
        }
    }
}

# Straight (not premultiplied) 8-bit RGBA of one pixel.
proc rgba8 {p} {
    lassign $p r g b a
    if {$a <= 0.0} { return {0 0 0 0} }
    lmap v [list [expr {$r / $a}] [expr {$g / $a}] [expr {$b / $a}] $a] {
        expr {max(0, min(255, int(round($v * 255.0))))}
    }
}

# ---------------------------------------------------------------------------------------------------
# Encoders.

proc png_chunk {type data} {
    set body $type$data
    binary format Ia*I [string length $data] $body [zlib crc32 $body]
}

proc png_bytes {name} {
    global img
    set w $img($name,w)
    set h $img($name,h)
    set raw ""
    for {set y 0} {$y < $h} {incr y} {
        append raw \x00
        foreach p [lrange $img($name,px) [expr {$y * $w}] [expr {$y * $w + $w - 1}]] {
            append raw [binary format c4 [rgba8 $p]]
        }
    }
    string cat "\x89PNG\r\n\x1a\n" \
        [png_chunk IHDR [binary format IIccccc $w $h 8 6 0 0 0]] \
        [png_chunk IDAT [zlib compress $raw 9]] \
        [png_chunk IEND ""]
}

proc write_file {path bytes} {
    set f [open $path wb]
    puts -nonewline $f $bytes
    close $f
    puts "wrote $path"
}

# GIF LZW: variable-width codes, packed least significant bit first.
proc lzw {indices minSize} {
    set clear [expr {1 << $minSize}]
    set eoi [expr {$clear + 1}]
    set out ""
    set acc 0
    set nbits 0
    set emit {{code size} {
        upvar acc acc nbits nbits out out
        set acc [expr {$acc | ($code << $nbits)}]
        incr nbits $size
        while {$nbits >= 8} {
            append out [binary format c [expr {$acc & 0xFF}]]
            set acc [expr {$acc >> 8}]
            incr nbits -8
        }
    }}
    set size [expr {$minSize + 1}]
    apply $emit $clear $size
    set table [dict create]
    set next [expr {$eoi + 1}]
    set prefix [lindex $indices 0]
    foreach k [lrange $indices 1 end] {
        set key $prefix,$k
        if {[dict exists $table $key]} {
            set prefix [dict get $table $key]
            continue
        }
        apply $emit $prefix $size
        if {$next < 4095} {
            dict set table $key $next
            # The decoder grows its code width one entry later than we add entries.
            if {$next >= (1 << $size)} { incr size }
            incr next
        } else {
            apply $emit $clear $size
            set table [dict create]
            set next [expr {$eoi + 1}]
            set size [expr {$minSize + 1}]
        }
        set prefix $k
    }
    apply $emit $prefix $size
    apply $emit $eoi $size
    if {$nbits > 0} { append out [binary format c [expr {$acc & 0xFF}]] }
    return $out
}

# One-bit transparency: uncovered pixels become the transparent index 0, covered ones are blended
# against `matte` and made opaque.
proc gif_bytes {name matte} {
    global img
    lassign [rgb $matte] mr mg mb
    set palette [list {0 0 0}]
    set index [dict create]
    set indices {}
    foreach p $img($name,px) {
        lassign $p r g b a
        if {$a < 0.03} {
            lappend indices 0
            continue
        }
        set k [expr {1.0 - $a}]
        set c [lmap v [list [expr {$r + $mr * $k}] [expr {$g + $mg * $k}] [expr {$b + $mb * $k}]] {
            expr {max(0, min(255, int(round($v * 255.0))))}
        }]
        if {![dict exists $index $c]} {
            dict set index $c [llength $palette]
            lappend palette $c
        }
        lappend indices [dict get $index $c]
    }
    if {[llength $palette] > 256} { error "$name: too many colours for a GIF" }
    set bits 1
    while {(1 << $bits) < [llength $palette]} { incr bits }
    while {[llength $palette] < (1 << $bits)} { lappend palette {0 0 0} }
    set minSize [expr {max(2, $bits)}]

    set data [lzw $indices $minSize]
    set blocks ""
    for {set i 0} {$i < [string length $data]} {incr i 255} {
        set chunk [string range $data $i [expr {$i + 254}]]
        append blocks [binary format c [string length $chunk]] $chunk
    }
    set ct ""
    foreach c $palette { append ct [binary format c3 $c] }
    string cat GIF89a \
        [binary format ssccc $img($name,w) $img($name,h) [expr {0xF0 | ($bits - 1)}] 0 0] $ct \
        [binary format ccccscc 0x21 0xF9 4 0x01 0 0 0] \
        [binary format csssscc 0x2C 0 0 $img($name,w) $img($name,h) 0 $minSize] $blocks \x00 \x3B
}

# ICO whose entries carry PNG payloads (valid since the format's 2008 revision, read by Tk too).
proc ico_bytes {names} {
    global img
    set n [llength $names]
    set head [binary format sss 0 1 $n]
    set dir ""
    set payload ""
    set offset [expr {6 + 16 * $n}]
    foreach name $names {
        set png [png_bytes $name]
        append dir [binary format ccccssii [expr {$img($name,w) & 0xFF}] [expr {$img($name,h) & 0xFF}] \
                        0 0 1 32 [string length $png] $offset]
        append payload $png
        incr offset [string length $png]
    }
    return $head$dir$payload
}

# ---------------------------------------------------------------------------------------------------
# The pictures.

set white #FFFFFF

# Arrow heads for the previous/next buttons.
new_image left 25 25
fill left $white {{poly {6.5 12.5  17 4.5  17 20.5}}}
write_file [file join $outdir arrow_left_white_25x25.gif] [gif_bytes left $buttonBlue]

new_image right 25 25
fill right $white {{poly {18.5 12.5  8 4.5  8 20.5}}}
write_file [file join $outdir arrow_right_white_25x25.gif] [gif_bytes right $buttonBlue]

# Return key: a stroke down the right, then left to an arrow head.
new_image enter 25 25
fill enter $white {
    {rect 17 4 20 16}
    {rect 10 13 20 16}
    {poly {3.5 14.5  11 8.5  11 20.5}}
}
write_file [file join $outdir enter_white_25x25.gif] [gif_bytes enter $buttonBlue]

# Keyboard: a dark body whose gaps outline three rows of white keys and a space bar.
new_image kbd 39 25
fill kbd #1E2F40 {{rrect 2 3 37 22 2}}
set keys {}
foreach {y x0 n} {5 4 8   9 6 7   13 4 8} {
    for {set i 0} {$i < $n} {incr i} {
        set x [expr {$x0 + 4 * $i}]
        lappend keys [list rect $x $y [expr {$x + 3}] [expr {$y + 3}]]
    }
}
lappend keys {rect 4 17 8 20} {rect 10 17 29 20} {rect 31 17 35 20}
fill kbd $white $keys
write_file [file join $outdir keyboardicon39x25.gif] [gif_bytes kbd $buttonBlue]

# Window icon: a white screwdriver across a steelblue tile, drawn on a 32-unit grid and scaled.
proc scaled {shape s} {
    lassign $shape kind
    switch -- $kind {
        poly { return [list poly [lmap v [lindex $shape 1] { expr {$v * $s} }]] }
        default { return [concat $kind [lmap v [lrange $shape 1 end] { expr {$v * $s} }]] }
    }
}
proc draw_icon {name size} {
    set s [expr {$size / 32.0}]
    new_image $name $size $size
    fill $name #4682B4 [list [scaled {rrect 0.5 0.5 31.5 31.5 6} $s]]
    set driver {
        {capsule 5.5 26.5 13.5 18.5 3.7}
        {capsule 13.5 18.5 16 16 2.2}
        {capsule 16 16 24 8 1.4}
        {poly {22.6 8.2  25.4 5.4  26.8 6.8  24.0 9.6}}
    }
    fill $name #FFFFFF [lmap p $driver { scaled $p $s }]
    # Grip grooves along the handle.
    fill $name #4682B4 [lmap p {
        {capsule 5.6 24.4 11.0 19.0 0.5}
        {capsule 7.6 26.4 13.0 21.0 0.5}
    } { scaled $p $s }] {} 0.8
}
draw_icon icon32 32
draw_icon icon16 16
write_file [file join $outdir favicon.png] [png_bytes icon32]
write_file [file join $outdir favicon.ico] [ico_bytes {icon32 icon16}]

# Logo: VORTEL in bold geometric capitals, steelblue on white.
set H 40.0
set S 9.0
proc letter {ch x top} {
    global H S
    set b [expr {$top + $H}]
    switch -- $ch {
        V {
            set w 36.0
            set shapes [list [list poly [list $x $top [expr {$x + 9.8}] $top [expr {$x + $w / 2}] [expr {$b - 12}] \
                                              [expr {$x + $w - 9.8}] $top [expr {$x + $w}] $top \
                                              [expr {$x + $w / 2 + 5.2}] $b [expr {$x + $w / 2 - 5.2}] $b]]]
        }
        O {
            set w 38.0
            set cx [expr {$x + $w / 2}]
            set cy [expr {$top + $H / 2}]
            set shapes [list [list ering $cx $cy [expr {$w / 2}] [expr {$H / 2}] \
                                  [expr {$w / 2 - $S}] [expr {$H / 2 - $S * 0.95}]]]
        }
        R {
            set w 32.0
            set bowlH 24.0
            set bar 8.5
            set cx [expr {$x + $w - $bowlH / 2}]
            set cy [expr {$top + $bowlH / 2}]
            set shapes [list \
                [list rect $x $top [expr {$x + $S}] $b] \
                [list rect $x $top $cx [expr {$top + $bar}]] \
                [list rect $x [expr {$top + $bowlH - $bar}] $cx [expr {$top + $bowlH}]] \
                [list ering $cx $cy [expr {$bowlH / 2}] [expr {$bowlH / 2}] \
                      [expr {$bowlH / 2 - $S}] [expr {$bowlH / 2 - $bar}] $cx] \
                [list poly [list [expr {$x + 10}] [expr {$top + $bowlH - 2}] [expr {$x + 20}] [expr {$top + $bowlH - 2}] \
                                 [expr {$x + $w}] $b [expr {$x + $w - 10.5}] $b]]]
        }
        T {
            set w 32.0
            set mid [expr {$x + $w / 2}]
            set shapes [list [list rect $x $top [expr {$x + $w}] [expr {$top + 8.5}]] \
                             [list rect [expr {$mid - $S / 2}] $top [expr {$mid + $S / 2}] $b]]
        }
        E {
            set w 26.0
            set shapes [list [list rect $x $top [expr {$x + $S}] $b] \
                             [list rect $x $top [expr {$x + $w}] [expr {$top + 8.5}]] \
                             [list rect $x [expr {$top + 16}] [expr {$x + $w - 3}] [expr {$top + 24}]] \
                             [list rect $x [expr {$b - 8.5}] [expr {$x + $w}] $b]]
        }
        L {
            set w 25.0
            set shapes [list [list rect $x $top [expr {$x + $S}] $b] \
                             [list rect $x [expr {$b - 8.5}] [expr {$x + $w}] $b]]
        }
    }
    return [list $w $shapes]
}
set gap 5.0
set margin 12.0
set total [expr {-$gap}]
foreach ch {V O R T E L} { set total [expr {$total + [lindex [letter $ch 0 0] 0] + $gap}] }
set logoW [expr {int(ceil($total + 2 * $margin))}]
new_image logo $logoW 60 $white
set x [expr {($logoW - $total) / 2.0}]
foreach ch {V O R T E L} {
    lassign [letter $ch $x 10.0] w shapes
    fill logo #4682B4 $shapes
    set x [expr {$x + $w + $gap}]
}
write_file [file join $outdir Vortel.png] [png_bytes logo]

# Toggle switch: a pill track with a white knob; on = green, knob right; off = grey, knob left.
proc draw_toggle {name track knobX} {
    new_image $name 60 30
    fill $name $track {{capsule 15 15 45 15 13}}
    fill $name #000000 [list [list capsule $knobX 16 $knobX 16 10.5]] {} 0.18
    fill $name #FFFFFF [list [list capsule $knobX 15 $knobX 15 10.5]]
}
draw_toggle on #00CD66 45
draw_toggle off #A6A6A6 15
write_file [file join $outdir toggle_switch_on.png] [png_bytes on]
write_file [file join $outdir toggle_switch_off.png] [png_bytes off]
