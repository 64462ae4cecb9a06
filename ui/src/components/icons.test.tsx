import { render } from '@testing-library/react';
import { ICON_NAMES, Icon } from './icons';

describe('icons', () => {
  // Drawings are joined from subpaths; a relative move left at the start of a later one would silently
  // shift it, and a malformed number would drop the rest of the drawing.
  it.each(ICON_NAMES)('%s is one path of absolute subpaths and well-formed numbers', (name) => {
    const { container } = render(<Icon name={name} />);
    const paths = container.querySelectorAll('svg > *');
    expect(paths).toHaveLength(1);
    const d = paths[0].getAttribute('d') ?? '';
    expect(d).toMatch(/^M/);
    expect(d).not.toMatch(/m/);
    expect(d).toMatch(/^([MLHVCSQTAZmlhvcsqtaz]|[-+]?(\d+\.?\d*|\.\d+)|[\s,])+$/i);
    expect(d).not.toMatch(/NaN|e[-+]/);
  });

  it('carry their state in classes and stay hidden from assistive technology', () => {
    const { container } = render(<Icon name="star" filled size={18} />);
    const svg = container.querySelector('svg')!;
    expect(svg).toHaveAttribute('class', 'icon icon-star icon-size-18 is-filled');
    expect(svg).toHaveAttribute('aria-hidden', 'true');
  });
});
