"""The rules of the Icelandic table (is)."""

import re
from dataclasses import replace

from language_rules import (english_exactly_where_listed, language_rule, parameters_ordered_as_listed,
                             shared_texts, sides, study_texts)

# Guillemets only mark example values where the texts are described, so no stored text holds one;
# the study labels stay within Latin-1 with no blank at either end and no two blanks in a row; the
# service name OpenRouter joins an Icelandic noun with a hyphen ("OpenRouter-aðgangur").
IS_OPENROUTER_JOINED = re.compile(r"OpenRouter(?=[^\W\d_])")
# One text for several keys.
IS_SHARED = (("chart.interval.tooltip", "chart.interval.count"), ("ticket.oneMore", "ticket.quickQty.oneMore"),
             ("accountStrip.waiting", "bottomPane.waitingForAccount"),
             ("chart.interval.remove", "chart.indicators.remove"),
             ("chart.indicators.button", "chart.indicators.title"))
# The plain texts that equal their English text, each list with the namespaces whose plain texts
# it covers: codes, signs, the word limit and the Latin names of chart types and functions; and
# the study texts kept.
IS_ENGLISH_KEPT = (
    (("common", "settings", "appearance", "username", "landing", "consent", "legal", "signIn", "shell", "update"),
     {"common.zld"}),
    (("push", "pushPrompt", "email", "voice", "macStatus", "macWindow", "macMenu"), set()),
    (("journal", "heatmap", "rivalsPage", "rivals", "profile", "ranks"), set()),
    (("chat", "listing", "category"), {"category.ai"}),
    (("ticket", "trail"),
     {"ticket.kind.limit", "ticket.quickQty.clear", "trail.distanceAtr", "trail.suffixTicks", "trail.suffixAtr",
      "trail.suffixTimes"}),
    (("floor", "errors"), {"floor.orderType.limit"}),
    (("alerts", "status", "bottomPane", "accountStrip", "trades", "orders", "positions"),
     {"alerts.listSeparator", "alerts.typeLimit", "orders.typeLimit", "orders.typeLimitInline"}),
    (("quote", "watchlist", "workspace", "book", "search", "ladder"),
     {"search.ctrlKey", "ladder.typeLimit", "ladder.stopShort", "ladder.limitShort"}),
    (("phone",), {"phone.order.limit", "phone.order.limitLower"}),
    (("chart",),
     {"chart.types.tpo", "chart.types.heikinAshi", "chart.types.renko", "chart.types.lineBreak",
      "chart.types.kagi", "chart.types.pointAndFigure", "chart.footprint.delta", "chart.orderTypes.limit",
      "chart.ohlc.open", "chart.ohlc.high", "chart.ohlc.low", "chart.ohlc.close"}),
    (("strategyTrading", "strategyEditor"), {"strategyEditor.kinds.let"}),
    (("strategyChat",), {"strategyChat.settings.connection", "strategyChat.connect.keyHint"}),
    # The backtests, the day and the activity; the bot pages; the rules and the functions.
    (("strategy",),
     {"strategy.activity.separator", "strategy.activity.listComma", "strategy.functions.ta_supertrend",
      "strategy.functions.ta_wpr"}),
    (("studies",), study_texts(
        names=(
            "aroon atr ao chopzone cci crsi kst macd mgd obv psar stoch stochrsi supertrend trix uo vwap vwma "
            "willr alligator zigzag"),
        shorts=(
            "ac asi advdec alma aroon adx atr ao bb bbpb bbw cmf cmo chopzone chop cci crsi cc dpo dmi dc "
            "dema eom efi env fisher gmma hv hma ichimoku kc kvo kst lsma lrc lrslope macd mr mgd mom mfi sma "
            "kama mac ema mah wma obv psar pc ppo pvt rci roc rsi rvgi rvi smi smma seb stoch stochrsi "
            "supertrend trendstrength tema trix tsi uo vpfr vpvr vortex vwap vwma willr alligator zigzag"),
        labels=(
            "ac.plots.ac", "asi.plots.asi", "alma.inputs.sigma", "alma.plots.ma", "adx.plots.adx",
            "atr.plots.atr", "atr.choices.smoothing.RMA", "atr.choices.smoothing.SMA",
            "atr.choices.smoothing.EMA", "atr.choices.smoothing.WMA", "ao.plots.ao", "bb.choices.maType.SMA",
            "bb.choices.maType.EMA", "bb.choices.maType.SMMA (RMA)", "bb.choices.maType.WMA",
            "bb.choices.maType.VWMA", "cmf.plots.mf", "cks.inputs.p", "cks.inputs.x", "cks.inputs.q",
            "cmo.plots.cmo", "chop.plots.chop", "cci.plots.cci", "crsi.plots.crsi", "dmi.plots.adx",
            "dmi.plots.plus", "dmi.plots.minus", "dema.plots.ma", "eom.plots.eom", "fisher.plots.fisher",
            "fisher.bands.l150", "fisher.bands.l075", "fisher.bands.l0", "fisher.bands.m075", "fisher.bands.m150",
            "hv.plots.hv", "hma.plots.ma", "ichimoku.inputs.displacement", "ichimoku.plots.lagging",
            "ichimoku.plots.leadA", "ichimoku.plots.leadB", "kc.choices.bandsStyle.Average True Range",
            "kc.choices.bandsStyle.True Range", "kst.plots.kst", "lsma.plots.ma", "lrc.plots.ma",
            "ma_ema_cross.plots.short", "ma_ema_cross.plots.long", "macd.plots.macd", "macd.choices.oscType.SMA",
            "macd.choices.oscType.EMA", "macd.choices.sigType.SMA", "macd.choices.sigType.EMA", "mr.plots.mr",
            "mgd.plots.ma", "mom.plots.mom", "mfi.plots.mf", "sma.plots.ma", "kama.plots.ma", "mad.plots.ma1",
            "mad.plots.ma2", "ema.plots.ma", "mah.plots.ma", "mam.plots.ma1", "mam.plots.ma2", "mam.plots.ma3",
            "mam.plots.ma4", "mam.plots.ma5", "mam.plots.ma6", "mat.plots.ma1", "mat.plots.ma2", "mat.plots.ma3",
            "wma.plots.ma", "netvol.plots.nv", "obv.plots.obv", "obv.choices.maType.SMA",
            "obv.choices.maType.EMA", "obv.choices.maType.SMMA (RMA)", "obv.choices.maType.WMA",
            "obv.choices.maType.VWMA", "psar.plots.sar", "pivots.choices.type.Fibonacci",
            "pivots.choices.type.Woodie", "pivots.choices.type.DM", "pivots.choices.type.Camarilla",
            "ppo.plots.po", "pvt.plots.pvt", "rci.plots.rci", "roc.plots.roc", "rsi.plots.rsi", "rvgi.plots.rvi",
            "rvi.plots.rvi", "smi.plots.smi", "smma.plots.ma", "stoch.plots.k", "stoch.plots.d",
            "stochrsi.inputs.smoothK", "stochrsi.inputs.smoothD", "stochrsi.plots.k", "stochrsi.plots.d",
            "tema.plots.ma", "trix.plots.trix", "tsi.plots.tsi", "uo.plots.uo", "vpfr.choices.volume.Delta",
            "vpvr.choices.volume.Delta", "vortex.plots.plus", "vortex.plots.minus", "vwap.plots.vwap",
            "vwma.plots.ma", "willr.plots.r", "sources.hl2", "sources.hlc3", "sources.ohlc4", "sources.hlcc4"))),
)
# Templates whose order of parameters the texts name (they keep the English one).
IS_ORDERED = {
    "settings.admin.changedBy": ("handle", "date", "time"), "push.stopLossHitBody": ("price", "pnl"),
    "push.strategyDailyBody": ("trades", "targets", "stops"), "chat.event.graduated": ("symbol", "count"),
}


@language_rule("is", every_plural_form=True)
def icelandic_rules(table):
    for t in table.texts():
        if "\u00ab" in t.text or "\u00bb" in t.text:
            yield t.says("guillemets mark example values, never a stored text")
        if IS_OPENROUTER_JOINED.search(t.text):
            yield t.says("OpenRouter joins an Icelandic word with a hyphen")
        if t.key.startswith("studies."):
            if any(ord(c) > 0xFF for c in t.text):
                yield t.says("a study label stays within Latin-1")
            if t.text != t.text.strip() or "  " in t.text:
                yield t.says("a study label has no blank at either end and no two in a row")
    yield from sides(table, buy="kaup", sell="selj", lower="lægra", higher="hærra")
    yield from shared_texts(table, IS_SHARED)
    plain = replace(table, entries=[e for e in table.entries if table.schema.by_path[e.path].kind == "fixed"])
    for within, keys in IS_ENGLISH_KEPT:
        yield from english_exactly_where_listed(plain, keys, within=within)
    yield from parameters_ordered_as_listed(table, IS_ORDERED)
